// The two sources of pieces: read ahead, read in place.
#include "front/piece_sources.h"

#include <algorithm>
#include <cstring>

#include "front/input_forms.h"
#include "front/newline_cut.h"

namespace icv_front {
namespace {

// Reads the slot full through read, after the carry from the slot before.
// A read that returns short is what has arrived for now: once the slot
// holds a newline the piece goes to a worker and its output is written
// before the next read, which may wait; without one, the line is left to
// the calling thread, which writes what has arrived before reading on.
Filled read_ahead(Engine &e, PieceSource &a, Slot &s) {
    if (a.carry > 0) std::memmove(s.input.data(), a.previous->input.data() + a.previous->size, a.carry);
    s.size = a.carry;
    s.offset = a.offset;
    s.filled = true;
    // What arrived before a pause is written before reading on: its lines
    // by a worker, then the part of a line after them with the line.
    if (a.paused) {
        const size_t cut = end_of_last_line(s.input.data(), s.size, e.inner.input);
        if (cut == 0) {
            a.paused = false;
            return {Filled::line, s.size};
        }
        const size_t held = s.size;
        a.carry = s.size - cut;
        a.offset += cut;
        a.previous = &s;
        a.paused = a.carry > 0;
        s.size = cut;
        return {Filled::piece, held, End::more, true};
    }
    bool arrived_short = false;
    while (s.size < e.piece_bytes) {
        const size_t want = e.piece_bytes - s.size;
        const ssize_t got = e.read(e.context, s.input.data() + s.size, want);
        if (got > 0) e.taken += static_cast<uint64_t>(got);
        if (got <= 0) return {Filled::rest, s.size, got == 0 ? End::eof : End::failed};
        // The new bytes, from the value they begin in.
        const size_t width = unit_bytes_of(e.inner.input);
        const size_t from = s.size / width * width;
        s.size += static_cast<size_t>(got);
        if (static_cast<size_t>(got) < want) {
            if (end_of_last_line(s.input.data() + from, s.size - from, e.inner.input) > 0) {
                arrived_short = true;
                break;
            }
            return {Filled::line, s.size};
        }
        // Output keeps flowing while the input trickles in.
        while (e.count > 0 && !e.failed && take_oldest(e, false)) {
        }
        if (e.failed) return {Filled::end};
    }
    const size_t cut = end_of_last_line(s.input.data(), s.size, e.inner.input);
    if (cut == 0) return {Filled::rest, s.size, End::more};
    const size_t held = s.size;
    a.carry = s.size - cut;
    a.offset += cut;
    a.previous = &s;
    a.paused = arrived_short && a.carry > 0;
    s.size = cut;
    return {Filled::piece, held, End::more, arrived_short};
}

// Where the piece from start (at most to end) may end in an input read in
// place: just after its last newline, found by reading back from end a
// window at a time; 0 if there is none or a read fails.
size_t cut_in_place(Engine &e, uint64_t start, uint64_t end) {
    constexpr size_t kWindow = 4096;  // a multiple of every unit width, so units stay aligned
    unsigned char window[kWindow];
    const size_t width = unit_bytes_of(e.inner.input);
    static_assert(kWindow % 4 == 0);
    end = start + (end - start) / width * width;
    for (uint64_t hi = end; hi > start;) {
        const uint64_t lo = hi - std::min<uint64_t>(kWindow, hi - start);
        const size_t n = static_cast<size_t>(hi - lo);
        if (read_in_place(e, lo, window, n) != n) return 0;
        if (const size_t line = end_of_last_line(window, n, e.inner.input)) return static_cast<size_t>(lo + line - start);
        hi = lo;
    }
    return 0;
}

// The next piece of an input read in place: the worker's run reads it.
// input_size is a hint: pieces are cut before it, each after a newline
// found there; from the last cut on (or where no cut is found) the calling
// thread reads on to the input's end, wherever that is.
Filled in_place(Engine &e, PieceSource &p, Slot &s) {
    const uint64_t end = std::min<uint64_t>(p.offset + e.piece_bytes, e.input_size);
    s.offset = p.offset;
    s.filled = false;
    // What is left fits one piece and the pool has not been needed.
    if (end <= p.offset || (end == e.input_size && e.pool.empty())) return {Filled::rest};
    s.size = cut_in_place(e, p.offset, end);
    if (s.size == 0) return {Filled::rest};
    p.offset += s.size;
    return {Filled::piece};
}

}  // namespace

size_t read_in_place(const Engine &e, uint64_t offset, unsigned char *buffer, size_t size, bool *ended) {
    size_t got = 0;
    while (got < size) {
        const ssize_t n = e.read_at(e.context, offset + got, buffer + got, size - got);
        if (n <= 0) {
            if (ended != nullptr) *ended = n == 0;
            break;
        }
        got += static_cast<size_t>(n);
    }
    return got;
}

uint64_t one_worker_stop(const Engine &e, uint64_t end, int outcome) {
    if (e.read_at == nullptr || outcome == ICV_READ_ERROR || outcome == ICV_CONVERTED || end % e.grid == 0) return end;
    const uint64_t read_end = end + to_read_end(e, end);
    unsigned char probe[4096];
    while (end < read_end) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(sizeof probe, read_end - end));
        const size_t got = read_in_place(e, end, probe, n);
        end += got;
        if (got < n) break;
    }
    return end;
}

Filled next_piece(Engine &e, PieceSource &source, Slot &s) {
    return source.in_place ? in_place(e, source, s) : read_ahead(e, source, s);
}

}  // namespace icv_front
