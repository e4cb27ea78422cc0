// glibc iconv(3) as a peer: the same text as EUC-JP bytes, to UTF-16LE.
#pragma once

#include <vector>

#include "bench_row.h"

// Clean text: EUC-JP and EUC-JP-MS in one call, EUC-JP one character per
// call.
void add_glibc_rows(CorpusScratch &scratch, std::vector<BenchRow> &rows);

// The faulty text to UTF-16LE//IGNORE, which drops what cannot be
// converted: the peer of the module's discard behaviour.
void add_glibc_fault_rows(CorpusScratch &scratch, std::vector<BenchRow> &rows);

// iconv_open("UTF-16LE", "EUC-JP") + iconv_close, pairs times.
void add_glibc_open_close_row(int pairs, std::vector<BenchRow> &rows);

// gnu_get_libc_version().
const char *glibc_version();
