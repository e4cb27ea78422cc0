// Rows of the module through its _icv_iconv entry point, loaded by the
// stand-in host like any other module.
#pragma once

#include <cstdint>
#include <vector>

#include "bench_row.h"
#include "fault_behaviours.h"
#include "icv_host.h"

// The clean corpus under flags 0: one call with ample room, then calls of
// 256, 16 and 1 characters on one descriptor.
void add_module_rows(const icv_module &m, CorpusScratch &scratch, std::vector<BenchRow> &rows);

// The faulty corpus in one call, under each behaviour.
void add_module_fault_rows(const icv_module &m, CorpusScratch &scratch, std::vector<BenchRow> &rows);

// _icv_open_attr(0) + _icv_close, pairs times.
void add_module_open_close_row(const icv_module &m, int pairs, std::vector<BenchRow> &rows);

// The corpus under flags 0 in one call, untimed: the output to check.
std::vector<uint8_t> module_output(const icv_module &m, const Corpus &c);
