// A client of glibc's iconv(3), the way programs use it: input handed over
// in pieces, the rest of a cut character kept for the next piece, output
// drained whenever it fills, the closing reset call at the end.
#pragma once

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct IconvRun {
    std::string out;
    int error = 0;         // errno of the failure that ended the run, 0 if none
    size_t position = 0;   // input bytes taken
    size_t irreversible = 0;
    bool opened = false;
    bool ignored = false;  // some call under //IGNORE reported EILSEQ and went on
    bool stalled = false;  // a call gave E2BIG with nothing taken or written
};

// How a caller calls.
struct IconvCaller {
    size_t piece = SIZE_MAX;  // input bytes made available per step
    // The output room of the k-th call: rooms[k % rooms.size()].
    std::vector<size_t> rooms = {4096};
    bool ignoring = false;          // as iconv -c: go on after EILSEQ under //IGNORE
    bool reset_after_full = false;  // iconv(cd, NULL, NULL, &out, &left) after each E2BIG
    // A call that could not make progress gets more room next time, as a
    // caller that grows its buffer; otherwise the run ends stalled.
    bool grow_when_stuck = true;
};

// The input through an open descriptor, then its closing reset. The
// descriptor is left as the run left it.
inline IconvRun drive_iconv(iconv_t cd, const std::string &input, const IconvCaller &c) {
    IconvRun r;
    r.opened = true;
    size_t available = std::min(c.piece, input.size());
    size_t calls = 0, extra = 0;
    std::vector<char> buffer;
    // One call: with input, or the reset when in is null. False when it
    // gave E2BIG without progress and may not grow.
    auto call = [&](bool reset, size_t &n, int &error, size_t &taken) {
        buffer.assign(c.rooms[calls++ % c.rooms.size()] + extra, '\0');
        char *in = const_cast<char *>(input.data()) + r.position;
        size_t inleft = available - r.position;
        char *out = buffer.data();
        size_t outleft = buffer.size();
        n = reset ? iconv(cd, nullptr, nullptr, &out, &outleft) : iconv(cd, &in, &inleft, &out, &outleft);
        error = n == static_cast<size_t>(-1) ? errno : 0;
        taken = reset ? 0 : static_cast<size_t>(in - input.data()) - r.position;
        r.position += taken;
        r.out.append(buffer.data(), static_cast<size_t>(out - buffer.data()));
        const bool stuck = error == E2BIG && taken == 0 && out == buffer.data();
        if (stuck && !c.grow_when_stuck) return false;
        extra = stuck ? extra * 2 + 1 : 0;
        return true;
    };
    // Resets until one fits.
    auto reset = [&] {
        for (;;) {
            size_t n, taken;
            int error;
            if (!call(true, n, error, taken)) return false;
            if (n != static_cast<size_t>(-1) || error != E2BIG) return true;
        }
    };
    for (;;) {
        size_t n, taken;
        int error;
        if (!call(false, n, error, taken)) {
            r.stalled = true;
            return r;
        }
        if (n != static_cast<size_t>(-1)) r.irreversible += n;
        if (error == E2BIG) {
            if (c.reset_after_full && !reset()) {
                r.stalled = true;
                return r;
            }
            continue;
        }
        if (error == EILSEQ && c.ignoring) {
            r.ignored = true;
            if (available > r.position) continue;
            if (available < input.size()) {
                available = std::min(input.size(), available + c.piece);
                continue;
            }
        }
        if ((error == 0 || error == EINVAL) && available < input.size()) {
            available = std::min(input.size(), available + c.piece);
            continue;
        }
        r.error = error;
        break;
    }
    if (!reset()) r.stalled = true;
    return r;
}

// piece: input bytes made available per step (SIZE_MAX: all at once);
// room: the output buffer of each call.
inline IconvRun run_iconv(const char *to, const char *from, const std::string &input, size_t piece = SIZE_MAX,
                          size_t room = 4096) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return IconvRun{};
    IconvCaller c;
    c.piece = piece;
    c.rooms = {room};
    c.ignoring = std::string(to).find("//IGNORE") != std::string::npos;
    const IconvRun r = drive_iconv(cd, input, c);
    iconv_close(cd);
    return r;
}
