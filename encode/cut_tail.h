// A character cut by the end of the input (EUC-JP text inside a multibyte
// character, UTF-8 inside a sequence, UTF-16LE after an odd byte or a high
// surrogate): the one rule that both frames of module calls, the forward
// one on EUC-JP text (eucjp/call_frame.h) and the encode frame, apply to it.
//
// What becomes of it depends on whether the caller knows that the end is
// the real end of the whole input (the front end at the end of its stream)
// or only the end of one call, after which more input may come (glibc's
// iconv(3) through the gconv adapter, whose caller may always give more):
//   - FLAG_REPLACE_INVALID: one replacement (__icv_invalid), at either end;
//   - at the real end, FLAG_ILLEGAL_DISCARD or FLAG_ILLEGAL_REPLACE_HEX: it
//     is illegal input of its bytes, which __icv_illegal discards or writes
//     as their "IL--" forms in the target's units, so that restoring gives
//     the bytes back;
//   - else the caller's error (EINVAL).
#pragma once

#include <cstddef>
#include <cstdint>

#include "wuk-iconv/wuk_iconv.h"

namespace encode {

enum class CutTail {
    replaced,  // __icv_invalid: one replacement
    illegal,   // __icv_illegal on the tail's bytes: discarded or written as their forms
    refused,   // not handled: EINVAL
};

inline constexpr CutTail cut_tail_fate(uint32_t behavior, bool input_ends) {
    if ((behavior & FLAG_REPLACE_INVALID) != 0) return CutTail::replaced;
    if (input_ends && (behavior & (FLAG_ILLEGAL_DISCARD | FLAG_ILLEGAL_REPLACE_HEX)) != 0) return CutTail::illegal;
    return CutTail::refused;
}

using TailIllegalHelper = int (*)(const unsigned char **inbuf, size_t *inbytesleft, unsigned char **outbuf,
                                  size_t *outbytesleft, icv_state *cd, int n);
using TailInvalidHelper = int (*)(const unsigned char **inbuf, unsigned char **outbuf, size_t *outbytesleft,
                                  icv_state *cd);

enum class TailOutcome {
    handled,  // written, or discarded
    refused,  // no flag handles it, or the module lacks the helper its fate names
    no_room,  // its output does not fit: nothing written, cd as it was
};

// The policy on the tail bytes[0..n), the last of the input, into
// [*out, *out + *outleft): on a copy of cd, kept with the output only when
// all of it fits (the replacement writer counts before it knows).
inline TailOutcome write_cut_tail(TailIllegalHelper illegal, TailInvalidHelper invalid, icv_state &cd,
                                  const unsigned char *bytes, size_t n, bool input_ends, unsigned char **out,
                                  size_t *outleft) {
    const CutTail fate = cut_tail_fate(cd.behavior, input_ends);
    if (fate == CutTail::refused || (fate == CutTail::illegal ? illegal == nullptr : invalid == nullptr))
        return TailOutcome::refused;
    icv_state attempt = cd;
    const unsigned char *after = bytes + n;
    unsigned char *o = *out;
    size_t left = *outleft;
    size_t none = 0;  // nothing follows the tail
    const int result = fate == CutTail::illegal ? illegal(&after, &none, &o, &left, &attempt, static_cast<int>(n))
                                                : invalid(&after, &o, &left, &attempt);
    if (result == -1) return TailOutcome::no_room;
    cd = attempt;
    *out = o;
    *outleft = left;
    return TailOutcome::handled;
}

}  // namespace encode
