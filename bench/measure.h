// Measurement: the command line, a row before it is timed, the round-robin
// timing, and the tab-separated lines a run writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bench/corpus.h"

// Command line of wuk_bench.
struct BenchOptions {
    bool quick = false;     // small corpora, one run, no warm-up: a smoke run
    int runs = 11;          // timed runs per row; the median is reported
    bool warm_up = true;    // one untimed run before the timed ones
    std::string tsv_path;   // rows go here; empty: standard output
    std::string edict_path = "/usr/share/edict/edict";
    size_t quick_bytes = 256 * 1024;  // edict bytes read in quick mode
    int open_close_pairs = 200000;    // open+close pairs per timed run
};

// Fills options from argv; false (after printing why) on a bad command line
// or --help.
bool parse_bench_options(int argc, char **argv, BenchOptions &options);

// The rows one wuk_bench run measured, written as tab-separated lines that
// wuk_bench_table merges across builds:
//
//   row    BUILD GROUP ORDER KIND CHARS_PER_CALL UNITS MEDIAN_NS MIN_NS RUNS LABEL
//   corpus BUILD NAME CHARS EUC_BYTES UNMAPPED ILLEGAL DESCRIPTION
//   meta   BUILD KEY VALUE
//
// GROUP is a corpus, with the error behaviour after a comma for the faulty
// one, or "open+close". UNITS counts characters, or open+close pairs.
// What a row measures; wuk_bench_table finds the reference row and the
// goals by these.
struct RowKey {
    std::string group;
    int order = 0;           // place in the group
    std::string kind;        // "module", "baseline", "glibc:EUC-JP", "icu:ibm-33722", ...
    int chars_per_call = 0;  // 0: one call over everything
    std::string label;
};

struct Timing;

struct RowSink {
    std::FILE *out = nullptr;
    std::string build;  // "x86_64" or "i386"
};

// "i386" or "x86_64": the word size this binary was built for.
const char *build_name();

void write_row(RowSink &sink, const RowKey &key, size_t units, const Timing &t);
void write_corpus(RowSink &sink, const Corpus &c);
void write_meta(RowSink &sink, const std::string &key, const std::string &value);

// One row of the table before it is timed: what it measures, and its whole
// work (every character of its corpus, or every open+close pair) as one
// call. Whatever a row needs is set up when it is made, outside the timing.
struct BenchRow {
    RowKey key;
    size_t units = 0;  // characters, or open+close pairs
    std::function<void()> run;
};

// What the rows of one corpus share while they are timed: one output buffer
// with room for any of them, and the character boundaries of its EUC-JP
// text for the peers' one-character calls.
struct CorpusScratch {
    explicit CorpusScratch(const Corpus &corpus);
    const Corpus &corpus;
    std::vector<uint8_t> out;
    std::vector<uint32_t> single_char_cuts;  // made by the first row that needs them
    const std::vector<uint32_t> &cuts_of_one_char();
};

// Timing of a batch of rows, round-robin: an untimed warm-up run of each row
// (page faults, caches, lazy binding), then rounds that each time one run of
// every row. A slow stretch of the machine thus falls on all rows alike;
// each row reports the median of its runs.
struct Timing {
    double median_ns = 0;  // one whole run
    double min_ns = 0;
    int runs = 0;
};

std::vector<Timing> time_rows(const std::vector<BenchRow> &rows, const BenchOptions &options);
