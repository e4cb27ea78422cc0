// ICU's ucnv with the ibm-33722 converter (IBM's EUC-JP) as a peer: the same
// text as EUC-JP bytes, to UTF-16 (UChar, little-endian here). Built where
// an ICU of this word size links; elsewhere nothing is added.
#pragma once

#include <string>
#include <vector>

#include "bench_row.h"

// Clean text: ucnv_toUChars in one call, ucnv_toUnicode one character per
// call on one converter.
void add_icu_rows(CorpusScratch &scratch, std::vector<BenchRow> &rows);

// The faulty text with the default substitution callback: the peer of the
// module's replace-invalid behaviour.
void add_icu_fault_rows(CorpusScratch &scratch, std::vector<BenchRow> &rows);

// ucnv_open("ibm-33722") + ucnv_close, pairs times.
void add_icu_open_close_row(int pairs, std::vector<BenchRow> &rows);

// ICU's version, or "not built" where the rows are left out.
std::string icu_version();
