// The baseline loop's row, and the check that the module's output is the
// baseline's on clean text (so both rows do the same work).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bench_row.h"

void add_baseline_row(CorpusScratch &scratch, std::vector<BenchRow> &rows);

// Whether the baseline's output over c equals module_output, in words.
std::string baseline_check(const Corpus &c, const std::vector<uint8_t> &module_output);
