// The one conversion loop of the modules from UTF-16LE: one character at a
// time, the caller's cursors committed after each, so that a failure leaves
// them just behind the last character converted whole, with a fast run
// (fast_run.h) before each character where the caller asks for one. A
// target (to_eucjp/text_target.h, to_wchar/process_code_target.h) supplies
// only which cells it carries and the bytes of each.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "common/byte_output.h"
#include "common/cursors.h"
#include "common/hex_form.h"
#include "from_unicode/fast_run.h"
#include "from_unicode/ucs2_to_euc.h"
#include "from_unicode/utf16le_input.h"
#include "wuk-iconv/wuk_iconv.h"

namespace wuk {

enum class FromUtf16Step { kDone, kFailed, kStopAtNul };

namespace from_utf16 {

// On success a step stores its working copy w into c; on failure c stays.
inline FromUtf16Step done(Cursors &c, const Cursors &w) {
    c = w;
    return FromUtf16Step::kDone;
}

inline FromUtf16Step done_if(int policy_result, Cursors &c, const Cursors &w) {
    return policy_result == -1 ? FromUtf16Step::kFailed : done(c, w);
}

// An odd last byte, or a high surrogate with no unit after it: the whole
// tail, one replacement.
inline FromUtf16Step incomplete(Cursors &c, Cursors w, icv_state *cd) {
    if ((cd->behavior & FLAG_REPLACE_INVALID) == 0) {
        errno = EINVAL;
        return FromUtf16Step::kFailed;
    }
    w.in += w.inleft;
    w.inleft = 0;
    return done_if(__icv_invalid(&w.in, &w.out, &w.outleft, cd), c, w);
}

// A lone surrogate: its two bytes, just before w.in. errno is set first and
// stays set when the policy deals with it.
inline FromUtf16Step illegal(Cursors &c, Cursors w, icv_state *cd) {
    errno = EILSEQ;
    if ((cd->behavior & FLAG_MASK_ILLEGAL) == 0) return FromUtf16Step::kFailed;
    return done_if(__icv_illegal(&w.in, &w.inleft, &w.out, &w.outleft, cd, int{kUtf16UnitBytes}), c, w);
}

// A character the target has no cell for: its n bytes, just before w.in.
// Without a behaviour for it, nothing of it is committed.
inline FromUtf16Step no_cell(Cursors &c, Cursors w, icv_state *cd, int n) {
    if ((cd->behavior & FLAG_MASK_NON_IDENTICAL) != 0)
        return done_if(__icv_non_identical(&w.in, &w.out, &w.outleft, cd, n), c, w);
    if ((cd->behavior & FLAG_REPLACE_INVALID) != 0)
        return done_if(__replace_invalid(&w.in, &w.out, &w.outleft, cd), c, w);
    errno = EILSEQ;
    return FromUtf16Step::kFailed;
}

// The letter just before w.in begins a form text: written as the "NI--"
// forms of its two bytes, uncounted, so that restoring gives it back.
inline FromUtf16Step escape_letter(Cursors &c, Cursors w, icv_state *cd) {
    const unsigned char *letter = w.in - kUtf16UnitBytes;
    if (__replace_hex(letter[0], &w.in, &w.out, &w.outleft, cd, HEX_NON_IDENTICAL) == -1 ||
        __replace_hex(letter[1], &w.in, &w.out, &w.outleft, cd, HEX_NON_IDENTICAL | HEX_NO_ESC_SEQ) == -1)
        return FromUtf16Step::kFailed;
    return done(c, w);
}

// Writes a carried cell; false with errno E2BIG when it does not fit (the
// bytes that fitted stay beyond the output pointer).
template <typename Target>
inline bool put_cell(uint16_t euc_code, unsigned char *&out, size_t &left) {
    unsigned char bytes[Target::kMaxBytes];
    return put_bytes(out, left, bytes, Target::encode(euc_code, bytes));
}

// One character from c.in (c.inleft > 0).
template <typename Target>
inline FromUtf16Step convert_char(Cursors &c, icv_state *cd) {
    Cursors w = c;
    if (w.inleft < kUtf16UnitBytes) return incomplete(c, w, cd);
    const uint16_t u = read_utf16le(w.in);
    if (is_high_surrogate(u)) {
        if (w.inleft < kUtf16PairBytes) return incomplete(c, w, cd);
        const bool pair = is_low_surrogate(read_utf16le(w.in + kUtf16UnitBytes));
        const size_t n = pair ? kUtf16PairBytes : kUtf16UnitBytes;
        w.in += n;
        w.inleft -= n;
        // Every cell decodes to the BMP: a pair has none.
        return pair ? no_cell(c, w, cd, int{kUtf16PairBytes}) : illegal(c, w, cd);
    }
    const size_t left_at_unit = w.inleft;
    w.in += kUtf16UnitBytes;
    w.inleft -= kUtf16UnitBytes;
    if (is_low_surrogate(u)) return illegal(c, w, cd);

    const uint32_t behavior = cd->behavior;
    if (begins_hex_form(u) && left_at_unit >= kHexFormLength * kUtf16UnitBytes) {
        if (Target::kRestores && (behavior & FLAG_MASK_RESTORE) != 0) {
            switch (__restore_hex_ucs(&w.in, &w.inleft, &w.out, &w.outleft, cd)) {
            case -1: return FromUtf16Step::kFailed;
            case 1: return done(c, w);
            default: break;  // the letter itself
            }
        }
        if (writes_hex_forms(behavior) && is_utf16le_form_text(w.in - kUtf16UnitBytes))
            return escape_letter(c, w, cd);
    }
    // One-shot string conversion ends at a NUL, which stays unconverted.
    if (cd->string_mode == 1 && ((behavior & FLAG_KEEP_NUL) | u) == 0) return FromUtf16Step::kStopAtNul;

    const uint16_t euc_code = ucs2_to_euc_code(u);
    if (euc_code == kNoCell || !Target::carries(euc_code)) return no_cell(c, w, cd, int{kUtf16UnitBytes});
    if (!put_cell<Target>(euc_code, w.out, w.outleft)) return FromUtf16Step::kFailed;
    return done(c, w);
}

}  // namespace from_utf16

// _icv_iconv of a module from UTF-16LE. kernel: the fast run's kernel, or
// nullptr for the plain loop alone, the reference the fast run is held to.
template <typename Target>
inline size_t convert_from_utf16le(icv_state *cd, char **inbuf, size_t *inbytesleft, char **outbuf,
                                   size_t *outbytesleft, RunKernel kernel) {
    // The host's flush call: neither target has a closing sequence.
    if (inbuf == nullptr || *inbuf == nullptr) return 0;
    const CursorVars<char *, char *> caller{inbuf, inbytesleft, outbuf, outbytesleft};
    Cursors c = working_copy(caller);
    const unsigned stops = run_stops(Target::kRestores, cd);
    while (c.inleft > 0) {
        if (kernel != nullptr) {
            kernel(&c, stops);
            commit(caller, c);
            if (c.inleft == 0) break;
        }
        const FromUtf16Step step = from_utf16::convert_char<Target>(c, cd);
        if (step == FromUtf16Step::kFailed) return ICV_FAILED;
        if (step == FromUtf16Step::kStopAtNul) break;
        commit(caller, c);
    }
    return static_cast<uint32_t>(cd->non_identical_count);
}

}  // namespace wuk
