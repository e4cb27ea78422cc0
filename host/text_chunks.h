// What the vector decoder needs to know of a chunk of text beyond what its
// compares give: which bytes are the second bytes of two-byte characters.
#pragma once

#include <cstdint>

#include "euc_decode.h"

// A 32-bit caller may keep only 4-byte stack alignment, while vector spills
// assume 16 or 32: the vector decoder realigns on entry. The 64-bit ABI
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

}  // namespace icv_front
