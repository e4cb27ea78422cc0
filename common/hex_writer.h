// The steps every hex replacement writer shares: the escape-history replay
// ahead of a byte's form, and the form itself, both on the writer's working
// copies of the cursors so that the caller sees all of it or nothing.
#pragma once

#include <cstddef>

#include "common/cursors.h"
#include "common/hex_form.h"
#include "common/pending_mark.h"
#include "wuk-iconv/wuk_iconv.h"

namespace wuk {

// Replays the escape sequence found just before the most recent input byte,
// when the descriptor keeps a history and the caller allows it.
inline bool replay_escape_history(const unsigned char *in, unsigned char *&out, size_t &left, icv_state *cd,
                                  int hex_flags) {
    if (cd->esc_history == nullptr || (hex_flags & HEX_NO_ESC_SEQ) != 0) return true;
    return __next_of_esc_seq(&in, &out, &left, cd, hex_flags) != -1;
}

// put_char(character, out, left) writes one character of the form in the
// target's own unit and returns false (errno set) when it does not fit.
template <typename PutChar>
inline bool put_hex_form(int byte, int hex_flags, unsigned char *&out, size_t &left, PutChar put_char) {
    const HexForm form = hex_form(byte, hex_flags);
    for (uint8_t ch : form.chars)
        if (!put_char(ch, out, left)) return false;
    return true;
}

// The algorithm of the members that consult the history: the replay, then
// the byte's own form, on working copies, committed only when all of it
// fitted.
template <typename PutChar>
inline int write_hex_replacement(int byte, const unsigned char **inbuf, unsigned char **outbuf,
                                 size_t *outbytesleft, icv_state *cd, int hex_flags, PutChar put_char) {
    const OutputVars caller{outbuf, outbytesleft};
    Cursors w = working_copy(caller);
    const int32_t mark = cd->bom_written;
    if (!replay_escape_history(*inbuf, w.out, w.outleft, cd, hex_flags) ||
        !put_hex_form(byte, hex_flags, w.out, w.outleft, put_char))
        return fail_keeping_mark(cd, mark);
    commit(caller, w);
    return 0;
}

}  // namespace wuk
