// The peers: glibc iconv(3) and ICU ucnv, converting the same text as EUC-JP
// bytes to UTF-16LE.
#pragma once

#include <string>
#include <vector>

#include "bench/measure.h"

struct Utf16Scratch;

// glibc iconv(3) as a peer: the same text as EUC-JP bytes, to UTF-16LE.
// Clean text: EUC-JP and EUC-JP-MS in one call, EUC-JP one character per
// call.
void add_glibc_rows(CorpusScratch &scratch, std::vector<BenchRow> &rows);

// The faulty text to UTF-16LE//IGNORE, which drops what cannot be
// converted: the peer of the module's discard behaviour.
void add_glibc_fault_rows(CorpusScratch &scratch, std::vector<BenchRow> &rows);

// iconv_open("UTF-16LE", "EUC-JP") + iconv_close, pairs times.
void add_glibc_open_close_row(int pairs, std::vector<BenchRow> &rows);

// The way back: the same text as UTF-16LE to EUC-JP-MS, in one call.
void add_glibc_from_utf16_rows(Utf16Scratch &scratch, std::vector<BenchRow> &rows);

// gnu_get_libc_version().
const char *glibc_version();

// ICU's ucnv with the ibm-33722 converter (IBM's EUC-JP) as a peer: the same
// text as EUC-JP bytes, to UTF-16 (UChar, little-endian here). Built where
// an ICU of this word size links; elsewhere nothing is added.
// Clean text: ucnv_toUChars in one call, ucnv_toUnicode one character per
// call on one converter.
void add_icu_rows(CorpusScratch &scratch, std::vector<BenchRow> &rows);

// The faulty text with the default substitution callback: the peer of the
// module's replace-invalid behaviour.
void add_icu_fault_rows(CorpusScratch &scratch, std::vector<BenchRow> &rows);

// In cache: ucnv_toUChars over the EUC-JP bytes of in_cache_slice, again
// and again, as the module's in-cache rows do.
void add_icu_in_cache_row(CorpusScratch &scratch, std::vector<BenchRow> &rows);

// ucnv_open("ibm-33722") + ucnv_close, pairs times.
void add_icu_open_close_row(int pairs, std::vector<BenchRow> &rows);

// The way back: the same text as UTF-16 to ibm-33722 with ucnv_fromUChars,
// in one call.
void add_icu_from_utf16_rows(Utf16Scratch &scratch, std::vector<BenchRow> &rows);

// ICU's version, or "not built" where the rows are left out.
std::string icu_version();
