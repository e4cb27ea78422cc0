// Scratch shared by the rows of one corpus.
#include "bench_row.h"

#include <algorithm>

#include "euc_chunks.h"

namespace {

// UTF-16 is at most 4 bytes a character here; a hex form of each byte of a
// fault takes 4 x 12 bytes; a peer may write one substitute per input byte.
size_t room_for(const Corpus &c) {
    return std::max(4 * c.chars() + 64 * (c.unmapped + c.illegal), 2 * c.euc.size()) + 64;
}

}  // namespace

CorpusScratch::CorpusScratch(const Corpus &c) : corpus(c), out(room_for(c)) {}

const std::vector<uint32_t> &CorpusScratch::cuts_of_one_char() {
    if (single_char_cuts.empty()) single_char_cuts = euc_chunk_cuts(corpus.euc, 1);
    return single_char_cuts;
}
