// Facts shared by the vector decoders: which bytes of a chunk of text are
// the second bytes of two-byte characters, and what value each position
// builds. A chunk is taken whole only when it holds nothing but ASCII and
// JIS X 0208 pairs; anything else goes to the scalar decoder.
#pragma once

#include <cstdint>

#include "euc_decode.h"
#include "text_decoder.h"

// A 32-bit caller may keep only 4-byte stack alignment, while vector spills
// assume 16 or 32: the vector decoders realign on entry. The 64-bit ABI
// guarantees the alignment.
#if defined(__i386__)
#define ICV_REALIGN_STACK __attribute__((force_align_arg_pointer))
#else
#define ICV_REALIGN_STACK
#endif

namespace icv_front {

// `high` marks the bytes of a chunk with the top bit set, the chunk
// starting at a character boundary, every marked byte read as the first
// byte of a pair unless it is the second of one. Returns the positions that
// are second bytes: the odd positions of each run of marked bytes, counted
// from the run's start, each carried one place on. A marked byte at bit 31
// gets no second byte here; its pair reaches past the chunk. The carry of
// the addition runs through each run of marked bytes that starts at an odd
// position and flips the parity of the run.
inline constexpr uint32_t second_bytes(uint32_t high) {
    constexpr uint32_t kEven = 0x55555555u;
    const uint32_t follows_first = high << 1;
    const uint32_t odd_starts = high & ~kEven & ~follows_first;
    const uint32_t carried = odd_starts + high;
    return (kEven ^ (carried << 1)) & follows_first;
}

// The value built at a position whose byte is `first`, `second` the byte
// after it: ASCII as it is, a byte with the top bit set as the first of a
// JIS X 0208 pair. No branch: the mask picks one of the two.
inline constexpr uint32_t chunk_value(uint32_t first, uint32_t second) {
    const uint32_t pair = wuk::kTagCodeSet1 | (first & 0x7F) << 7 | (second & 0x7F);
    const uint32_t take_pair = 0u - (first >> 7);
    return first ^ ((first ^ pair) & take_pair);
}

// A chunk the vector loop does not take: the scalar decoder reads the
// `window` bytes at text + i, more text following them, and i and k move
// on past what it gave. A character cut by the window's end is read again
// by the next step. Returns false when the decoder must stop there (bad
// input or no room), with `stop` saying which.
inline bool scalar_window(const unsigned char *text, size_t window, unsigned char *out, size_t room, size_t &i,
                          size_t &k, Stop &stop) {
    const Decoded d = decode_text(text + i, window, out + 4 * k, room - k);
    i += d.consumed;
    k += d.produced;
    stop = d.stop;
    return d.stop == Stop::end || d.stop == Stop::need_more;
}

}  // namespace icv_front
