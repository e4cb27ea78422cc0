// Drives _icv_iconv over an input the way a host does: in one call with
// ample room, or in pieces, growing the input and the output room after
// EINVAL and E2BIG. Every call sees input and output that end at an
// inaccessible page.
#pragma once

#include <cerrno>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "wuk-iconv/wuk_iconv.h"

using IconvFn = size_t (*)(icv_state *, char **, size_t *, char **, size_t *);

struct Outcome {
    Bytes output;       // committed output, concatenated over the calls
    size_t consumed;    // input bytes consumed
    int error;          // errno of the final failure, 0 on success
    size_t result;      // result of the last call
    bool saw_e2big;     // some call ran out of room
    std::string fault;  // a broken contract seen on the way, empty if none
};

// One call of the module on fresh guarded copies of the input piece and an
// exact-size output buffer; returns the committed parts.
struct CallResult {
    size_t result;
    int error;
    size_t consumed;
    Bytes written;
};

inline CallResult call_once(IconvFn iconv, icv_state *cd, const uint8_t *input, size_t size, size_t room) {
    GuardedBuffer in(Bytes(input, input + size));
    GuardedBuffer out(room);
    char *inp = in.chars();
    size_t inleft = size;
    char *outp = out.chars();
    size_t outleft = room;
    errno = 0;
    const size_t result = iconv(cd, &inp, &inleft, &outp, &outleft);
    const int error = result == ICV_FAILED ? errno : 0;
    CallResult r{result, error, static_cast<size_t>(inp - in.chars()), out.bytes(static_cast<size_t>(outp - out.chars()))};
    if (r.consumed + inleft != size || r.written.size() + outleft != room) r.error = -1000;  // cursor mismatch
    return r;
}

inline Outcome convert_whole(IconvFn iconv, icv_state *cd, const Bytes &input) {
    const CallResult r = call_once(iconv, cd, input.data(), input.size(), input.size() * 8 + 64);
    return Outcome{r.written, r.consumed, r.error, r.result, false, r.error == -1000 ? "cursors disagree" : ""};
}

// input_cuts: increasing input lengths made available one after another
// (the last must be input.size()); next_room(): the room of the next call.
inline Outcome convert_pieces(IconvFn iconv, icv_state *cd, const Bytes &input, std::vector<size_t> input_cuts,
                              const std::function<size_t()> &next_room) {
    Outcome o{{}, 0, 0, 0, false, ""};
    size_t cut = 0;
    size_t available = input_cuts.empty() ? input.size() : input_cuts[0];
    size_t extra_room = 0;  // grows while a call makes no progress
    for (int calls = 0;; ++calls) {
        if (calls > 100000) {
            o.fault = "no progress";
            return o;
        }
        const size_t room = next_room() + extra_room;
        const CallResult r = call_once(iconv, cd, input.data() + o.consumed, available - o.consumed, room);
        if (r.error == -1000) {
            o.fault = "cursors disagree";
            return o;
        }
        o.consumed += r.consumed;
        o.output.insert(o.output.end(), r.written.begin(), r.written.end());
        o.result = r.result;
        const bool progressed = r.consumed > 0 || !r.written.empty();
        extra_room = progressed ? 0 : extra_room + 1;

        const bool more_input = available < input.size();
        if (r.error == 0) {
            if (o.consumed != available && !(cd->string_mode == 1)) {
                o.fault = "success without consuming the input";
                return o;
            }
            if (!more_input || o.consumed != available) return o;
        } else if (r.error == E2BIG) {
            o.saw_e2big = true;
            continue;
        } else if (r.error == EINVAL && more_input) {
            // a character cut by the end of the piece: offer more input
        } else {
            o.error = r.error;
            return o;
        }
        while (cut < input_cuts.size() && input_cuts[cut] <= available) ++cut;
        available = cut < input_cuts.size() ? input_cuts[cut] : input.size();
    }
}
