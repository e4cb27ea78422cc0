// Where the parallel engine's pieces come from: the input read ahead into
// the slots by the calling thread, or an input read in place (read_at),
// of which the calling thread reads only enough to find each cut.
#pragma once

#include <cstddef>
#include <cstdint>

#include "front/engine.h"

namespace icv_front {

// What the source made of the next slot.
struct Filled {
    enum Kind {
        piece,  // the slot holds a piece for a worker
        rest,   // the calling thread converts the rest of the stream from the slot on
        line,   // read ahead: a read returned short without a newline; the calling
                // thread converts from the slot on to the end of a line
        end     // the input is all queued, or the run has failed
    } kind;
    size_t held = 0;              // rest: the slot's bytes that the rest starts with
    End ended = End::more;        // rest: how reading into the slot ended
    bool arrived_short = false;   // piece: a read returned short, so the piece's output
                                  // is written before reading on, as one worker writes it
};

struct PieceSource {
    bool in_place = false;
    uint64_t offset = 0;            // stream offset of the next piece
    size_t carry = 0;               // read ahead: bytes after the last cut,
    const Slot *previous = nullptr;  // at the end of the slot before
    bool paused = false;            // the carry arrived in a read that returned short
};

// Fills the slot after those in flight (its offset, size and `filled`).
Filled next_piece(Engine &e, PieceSource &source, Slot &s);

}  // namespace icv_front
