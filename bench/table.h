// wuk_bench_table's pieces: the machine a table was measured on, the rows
// read back from wuk_bench's files, and the merged report.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The machine a table was measured on, for the report's header.
struct MachineInfo {
    std::string cpu;      // "model name" of /proc/cpuinfo
    int cores = 0;        // processors online
    std::string kernel;   // uname -sr
    std::string date;     // UTC, when the table was made
};

MachineInfo read_machine_info();

// The tab-separated output of wuk_bench runs (see row_sink.h), read back
// for merging.
struct ResultRow {
    std::string build;
    std::string group;
    int order = 0;
    std::string kind;
    int chars_per_call = 0;  // 0: one call; -1: open+close pairs
    size_t units = 0;
    double median_ns = 0;
    double min_ns = 0;
    int runs = 0;
    std::string label;

    double ns_per_unit() const { return units ? median_ns / static_cast<double>(units) : 0; }
    double best_ns_per_unit() const { return units ? min_ns / static_cast<double>(units) : 0; }
    size_t calls() const {
        if (chars_per_call <= 0) return chars_per_call == 0 ? 1 : units;
        return (units + static_cast<size_t>(chars_per_call) - 1) / static_cast<size_t>(chars_per_call);
    }
    double ns_per_call() const { return median_ns / static_cast<double>(calls()); }
};

struct CorpusInfo {
    std::string build;
    std::string name;
    size_t chars = 0;
    size_t euc_bytes = 0;
    size_t unmapped = 0;
    size_t illegal = 0;
    std::string description;
};

struct MetaEntry {
    std::string build;
    std::string key;
    std::string value;
};

struct Results {
    std::vector<ResultRow> rows;
    std::vector<CorpusInfo> corpora;
    std::vector<MetaEntry> meta;
};

// Appends the lines of one file to results; false with error set when the
// file cannot be read or a line is malformed.
bool read_results(const std::string &path, Results &results, std::string &error);

// The merged report: the goals as measured ratios, the table of every row,
// the corpora, and what each build ran with. Markdown, which reads as well
// on a terminal.
// note: one free line for the header (how the runs were pinned, etc.).
std::string render_report(const Results &results, const MachineInfo &machine, const std::string &note);
