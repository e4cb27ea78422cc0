// One row of the table before it is timed: what it measures, and its whole
// work (every character of its corpus, or every open+close pair) as one
// call. Whatever a row needs is set up when it is made, outside the timing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "corpus.h"
#include "row_sink.h"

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
