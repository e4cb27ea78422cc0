// The error policy: what becomes of illegal input, characters without an
// identical target, and incomplete input. It writes only through the
// module's two bindings, so one policy serves every target.
#include <cstddef>

#include "common/counting.h"
#include "common/cursors.h"
#include "common/hex_form.h"
#include "common/pending_mark.h"
#include "wuk-iconv/wuk_iconv.h"

extern "C" {

int __icv_illegal(const unsigned char **inbuf, size_t *inbytesleft, unsigned char **outbuf, size_t *outbytesleft,
                  icv_state *cd, int n) {
    if (n <= 0) return 0;
    const wuk::CursorVars<> caller{inbuf, inbytesleft, outbuf, outbytesleft};
    wuk::Cursors w = wuk::working_copy(caller);
    const unsigned char *const end = w.in;

    const uint32_t behavior = cd->behavior;
    const int32_t mark = cd->bom_written;
    if (behavior & FLAG_ILLEGAL_DISCARD) {
        // nothing to write
    } else if (behavior & FLAG_ILLEGAL_REPLACE_HEX) {
        for (int k = n; k >= 1; --k)
            if (__replace_hex(end[-k], &w.in, &w.out, &w.outleft, cd, 0) == -1) return wuk::fail_keeping_mark(cd, mark);
    } else if (behavior & FLAG_REPLACE_INVALID) {
        for (int k = 0; k < n; ++k)  // one replacement per byte
            if (__replace_invalid(&w.in, &w.out, &w.outleft, cd) == -1) return wuk::fail_keeping_mark(cd, mark);
    }
    wuk::commit(caller, w);
    return 0;
}

int __icv_non_identical(const unsigned char **inbuf, unsigned char **outbuf, size_t *outbytesleft, icv_state *cd,
                        int n) {
    wuk::count_non_identical(cd);
    // Discarded, or skipped (transliteration, or no bit at all).
    if (!wuk::writes_non_identical_forms(cd->behavior)) return 0;

    const wuk::OutputVars caller{outbuf, outbytesleft};
    wuk::Cursors w = wuk::working_copy(caller, *inbuf);
    const unsigned char *const end = w.in;
    const int32_t mark = cd->bom_written;
    // Only the first byte may replay an escape sequence ahead of the forms.
    for (int k = n; k >= 1; --k) {
        const int flags = k == n ? HEX_NON_IDENTICAL : HEX_NON_IDENTICAL | HEX_NO_ESC_SEQ;
        if (__replace_hex(end[-k], &w.in, &w.out, &w.outleft, cd, flags) == -1)
            return wuk::fail_keeping_mark(cd, mark);
    }
    wuk::commit(caller, w);
    return 0;
}

int __icv_invalid(const unsigned char **inbuf, unsigned char **outbuf, size_t *outbytesleft, icv_state *cd) {
    return __replace_invalid(inbuf, outbuf, outbytesleft, cd);
}

}  // extern "C"
