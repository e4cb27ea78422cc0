// Command line of wuk_bench.
#pragma once

#include <string>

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
