// The module's rows, through its _icv_iconv entry point as loaded by the
// stand-in host, and the baseline loop that bounds them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "wuk-iconv/icv_host.h"
#include "bench/measure.h"

// Rows of the module through its _icv_iconv entry point, loaded by the
// stand-in host like any other module.
// The clean corpus under flags 0: one call with ample room, then calls of
// 256, 16 and 1 characters on one descriptor.
void add_module_rows(const icv_module &m, CorpusScratch &scratch, std::vector<BenchRow> &rows);

// The faulty corpus in one call, under each behaviour.
void add_module_fault_rows(const icv_module &m, CorpusScratch &scratch, std::vector<BenchRow> &rows);

// Each kernel of the fast run, forced through the conversion loop's private
// entry (the module's units linked into this binary): one call each, and
// the scalar reference at 16 chars a call beside the module's own row.
void add_kernel_rows(const icv_module &m, CorpusScratch &scratch, std::vector<BenchRow> &rows);

// The floors: memcpy of the process-code bytes, and AVX2 narrowing of the
// 4-byte values to 2 bytes (where the CPU has AVX2), over the corpus.
void add_floor_rows(CorpusScratch &scratch, std::vector<BenchRow> &rows);

// In cache: the module, each kernel and the floors over in_cache_slice.
void add_in_cache_rows(const icv_module &m, CorpusScratch &scratch, std::vector<BenchRow> &rows);

// _icv_open_attr(0) + _icv_close, pairs times.
void add_module_open_close_row(const icv_module &m, int pairs, std::vector<BenchRow> &rows);

// The corpus under flags 0 in one call, untimed: the output to check.
std::vector<uint8_t> module_output(const icv_module &m, const Corpus &c);

// The practical limit of a table-driven converter: per character, read the
// 4-byte value, do one table lookup, store two bytes. No validation, no
// error handling, no cursor updates: only what every correct loop must do.
// Converts n valid process-code values (code set 2 only A1-DF) to UTF-16
// units.
void baseline_convert(const uint32_t *in, size_t n, uint16_t *out);

// The baseline loop's row, and the check that the module's output is the
// baseline's on clean text (so both rows do the same work).
void add_baseline_row(CorpusScratch &scratch, std::vector<BenchRow> &rows);

// Whether the baseline's output over c equals module_output, in words.
std::string baseline_check(const Corpus &c, const std::vector<uint8_t> &module_output);
