// Round-robin timing.
#include "measure.h"

#include <algorithm>
#include <chrono>

namespace {

Timing summarize(std::vector<double> ns) {
    std::sort(ns.begin(), ns.end());
    const size_t n = ns.size();
    Timing t;
    t.median_ns = n % 2 == 1 ? ns[n / 2] : (ns[n / 2 - 1] + ns[n / 2]) / 2;
    t.min_ns = ns.front();
    t.runs = static_cast<int>(n);
    return t;
}

}  // namespace

std::vector<Timing> time_rows(const std::vector<BenchRow> &rows, const BenchOptions &options) {
    if (options.warm_up)
        for (const BenchRow &row : rows) row.run();
    std::vector<std::vector<double>> ns(rows.size());
    for (int round = 0; round < options.runs; ++round) {
        for (size_t i = 0; i < rows.size(); ++i) {
            const auto start = std::chrono::steady_clock::now();
            rows[i].run();
            const auto stop = std::chrono::steady_clock::now();
            ns[i].push_back(std::chrono::duration<double, std::nano>(stop - start).count());
        }
    }
    std::vector<Timing> timings;
    for (std::vector<double> &samples : ns) timings.push_back(summarize(std::move(samples)));
    return timings;
}
