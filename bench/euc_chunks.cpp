// Character boundaries of EUC-JP text, found before any timing.
#include "euc_chunks.h"

#include "eucjp_text.h"

std::vector<uint32_t> euc_chunk_cuts(const std::vector<uint8_t> &euc, size_t chars_per_call) {
    std::vector<uint32_t> cuts{0};
    size_t in_chunk = 0;
    for (size_t at = 0; at < euc.size();) {
        eucjp_char ch;
        const int length = eucjp_next_char(euc.data() + at, euc.size() - at, &ch);
        // A byte that starts no character (a fault of the faulty text) is a
        // character of its own for the peers.
        at += length > 0 ? static_cast<size_t>(length) : 1;
        if (++in_chunk == chars_per_call) {
            cuts.push_back(static_cast<uint32_t>(at));
            in_chunk = 0;
        }
    }
    if (cuts.back() != euc.size()) cuts.push_back(static_cast<uint32_t>(euc.size()));
    return cuts;
}
