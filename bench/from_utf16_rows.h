// Rows of the way back: the text module UTF-16LE_TO_eucJP alone, beside
// glibc's EUC-JP-MS and ICU's ibm-33722 converting the same UTF-16LE to
// EUC-JP text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "wuk-iconv/icv_host.h"
#include "bench/measure.h"

// A clean corpus as UTF-16LE, the forward module's output over it, so that
// every character has a cell to go back to; and one output buffer with
// room for any row's EUC-JP text.
struct Utf16Scratch {
    Utf16Scratch(const Corpus &corpus, std::vector<uint8_t> utf16);
    const Corpus &corpus;
    std::string group;  // "edict, from UTF-16LE"
    std::vector<uint8_t> utf16;
    std::vector<uint8_t> out;
};

// The text module through its _icv_iconv entry point, one call over the
// whole text with ample room.
void add_from_utf16_module_rows(const icv_module &back, Utf16Scratch &scratch, std::vector<BenchRow> &rows);

// The module's output, untimed, against the corpus's own EUC-JP bytes.
std::string from_utf16_check(const icv_module &back, const Utf16Scratch &scratch);
