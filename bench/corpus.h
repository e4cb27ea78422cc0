// The benchmark's texts. Each is held twice, both built once before any
// timing: as EUC-JP bytes, which the peers read, and as eucJP process code
// (one 4-byte little-endian value per character, made by the module's own
// __get_eucwchar), which the module and the baseline read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bench_options.h"

using MakeProcessCode = wchar_t (*)(int code_set, uint8_t first, uint8_t second);

struct Corpus {
    std::string name;         // the table's key
    std::string description;  // one line for the report
    std::vector<uint8_t> euc;
    std::vector<uint32_t> code;
    size_t unmapped = 0;  // injected cells without a character
    size_t illegal = 0;   // injected values of no code set

    size_t chars() const { return code.size(); }
    bool faulty() const { return unmapped + illegal != 0; }
    const uint8_t *code_bytes() const { return reinterpret_cast<const uint8_t *>(code.data()); }
    size_t code_size() const { return code.size() * sizeof(uint32_t); }
};

struct CorpusSet {
    std::vector<Corpus> corpora;  // edict, kanji-kana, ascii, faulty
    std::string source;           // where the text came from
    size_t skipped_bytes = 0;     // source bytes that start no EUC-JP character
};

// Builds the four corpora from edict: all of it, its non-ASCII characters,
// its ASCII characters, and all of it with 1% of the characters replaced by
// unmapped JIS X 0208 row-9 cells and 1% by illegal values. A quick run reads
// only the first options.quick_bytes bytes, and without the file falls back
// to a generated text of the same kind; a full run then fails with error set.
bool build_corpora(const BenchOptions &options, MakeProcessCode make, CorpusSet &set, std::string &error);
