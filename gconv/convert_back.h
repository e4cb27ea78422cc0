// The back steps: a Unicode form (UTF-16LE, UTF-8 or glibc's INTERNAL)
// into EUC-JP text or process code, through the module into that target
// and the encode frame.
//
// As the forward steps do, a character whose output does not fit the room
// left is begun when at least one unit of its output fits: it is consumed,
// what fits is written and the rest is held for the next call or a flush,
// which write it first. A back step is the last of its chain: its target
// is one of ours, and glibc reaches no other charset through it.
#pragma once

#include <gconv.h>

#include <cstddef>
#include <cstdint>

#include "gconv/step_data.h"

namespace wuk_gconv {

// One unit of output: a byte of EUC-JP text, a whole process-code value.
constexpr size_t back_unit_bytes(Source target) { return target == Source::text ? 1 : ICV_PROCESS_CODE_BYTES; }
// The most bytes of one character with a cell: a JIS X 0212 one's three.
constexpr size_t back_most_bytes(Source target) { return target == Source::text ? 3 : ICV_PROCESS_CODE_BYTES; }

// The rest of a begun character, as it lives between calls in the
// mbstate_t glibc keeps for each iconv_t and step: its output is written
// again from what it was (its bytes, or what the policy writes for a few
// source bytes), and `done` of its bytes are out.
struct BackHeld {
    enum Kind : uint32_t { none, bytes, illegal, non_identical };
    Kind kind = none;
    uint32_t count = 0;  // bytes: the output's; illegal, non_identical: the source bytes the policy writes for
    uint32_t done = 0;
    unsigned char data[4] = {};
};

BackHeld load_back_held(const __mbstate_t &state);
void store_back_held(__mbstate_t &state, const BackHeld &held);

struct BackPass {
    const unsigned char *in;
    const unsigned char *inend;
    unsigned char *out;
    unsigned char *outend;
    BackHeld held;        // in: the rest left by the last pass; out: the rest for the next
    bool ignore;          // //IGNORE: skip what is refused, as glibc's own steps do
    size_t irreversible;  // characters without a cell and faults handled, begun or skipped
};

// Writes the rest held, then converts the whole characters of [p.in,
// p.inend) into [p.out, p.outend), and returns glibc's status:
// __GCONV_EMPTY_INPUT (all taken, nothing held), __GCONV_FULL_OUTPUT,
// __GCONV_ILLEGAL_INPUT (p.in at the character refused; under //IGNORE
// once all is taken, when something was skipped, as glibc's steps report
// it) or __GCONV_INCOMPLETE_INPUT (p.in at the character cut by the end).
// A hex form text cut by the end is written as it is.
int convert_back_pass(const BackStepData &d, BackPass &p);

}  // namespace wuk_gconv
