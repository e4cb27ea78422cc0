// One pass of a step's conversion into an output buffer.
//
// A character whose output does not fit whole is begun when at least one of
// its units fits: it is consumed, its first units are written, and the rest
// is held for the next pass, which writes it first. So after every pass the
// output written and the rest held stand for exactly the input consumed,
// and any room of one output unit makes progress. Each character consumed
// is counted once, when it is begun.
#pragma once

#include <gconv.h>

#include <cstddef>
#include <cstdint>

#include "eucjp/call_frame.h"
#include "gconv/step_data.h"

namespace wuk_gconv {

// A character whose output was begun, and how many of its UTF-16 units are
// out. It lives between calls in the mbstate_t that glibc keeps for each
// iconv_t and step, and is written again from the character itself.
struct Held {
    eucjp::Character character;  // none when nothing is held
    uint32_t done = 0;
};

Held load_held(const __mbstate_t &state);
void store_held(__mbstate_t &state, const Held &held);

struct Pass {
    const unsigned char *in;
    const unsigned char *inend;
    unsigned char *out;
    unsigned char *outend;
    Held held;            // in: the rest left by the last pass; out: the rest for the next
    bool ignore;          // //IGNORE: drop illegal input and unmapped cells
    bool restore;         // the variant's restoring, off unless the output is the caller's UTF-16LE
    size_t irreversible;  // unmapped cells and replacements begun or dropped
};

// Writes the rest held, then converts from p.in into p.out in the step's
// target, and returns glibc's status: __GCONV_EMPTY_INPUT (all input taken
// and nothing held), __GCONV_FULL_OUTPUT, __GCONV_ILLEGAL_INPUT (p.in at
// the offending byte or value) or __GCONV_INCOMPLETE_INPUT (p.in at the
// first byte of the cut character).
int convert_pass(const StepData &d, Pass &p);

}  // namespace wuk_gconv
