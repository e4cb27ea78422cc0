// The rows one wuk_bench run measured, written as tab-separated lines that
// wuk_bench_table merges across builds:
//
//   row    BUILD GROUP ORDER KIND CHARS_PER_CALL UNITS MEDIAN_NS MIN_NS RUNS LABEL
//   corpus BUILD NAME CHARS EUC_BYTES UNMAPPED ILLEGAL DESCRIPTION
//   meta   BUILD KEY VALUE
//
// GROUP is a corpus, with the error behaviour after a comma for the faulty
// one, or "open+close". UNITS counts characters, or open+close pairs.
#pragma once

#include <cstdio>
#include <string>

#include "corpus.h"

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
