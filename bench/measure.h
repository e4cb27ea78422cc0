// Timing of a batch of rows, round-robin: an untimed warm-up run of each row
// (page faults, caches, lazy binding), then rounds that each time one run of
// every row. A slow stretch of the machine thus falls on all rows alike;
// each row reports the median of its runs.
#pragma once

#include <vector>

#include "bench_options.h"
#include "bench_row.h"

struct Timing {
    double median_ns = 0;  // one whole run
    double min_ns = 0;
    int runs = 0;
};

std::vector<Timing> time_rows(const std::vector<BenchRow> &rows, const BenchOptions &options);
