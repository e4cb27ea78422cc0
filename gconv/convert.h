// One pass of a step's conversion into an output buffer, with cursors that
// stand exactly behind the last character whose output was written.
#pragma once

#include <cstddef>

#include "step_data.h"

namespace wuk_gconv {

struct Pass {
    const unsigned char *in;
    const unsigned char *inend;
    unsigned char *out;
    unsigned char *outend;
    // Output units still to drop: the start of a hex form that the next
    // step took before the conversion was cut short (kept in the mbstate).
    int skip;
    bool ignore;          // //IGNORE: drop illegal input and unmapped cells
    bool restore;         // the variant's restoring, off unless the output is the caller's UTF-16LE
    size_t irreversible;  // unmapped cells and replacements written or dropped
};

// Converts from p.in into p.out in the step's target and returns glibc's
// status: __GCONV_EMPTY_INPUT (all input taken), __GCONV_FULL_OUTPUT,
// __GCONV_ILLEGAL_INPUT (p.in at the offending byte or value) or
// __GCONV_INCOMPLETE_INPUT (p.in at the first byte of the cut character).
int convert_pass(const StepData &d, Pass &p);

}  // namespace wuk_gconv
