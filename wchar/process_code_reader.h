// The reading steps that the EUC and PCK process-code readers share: the
// byte-by-byte little-endian read, the restoration test, the illegal and the
// incomplete paths, and the commit. Only the decoding of a value differs.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "common/cursors.h"
#include "wchar/euc_decode.h"
#include "common/hex_form.h"
#include "wuk-iconv/wuk_iconv.h"

namespace wuk {

// Decode(value, code) returns false for an illegal value.
using DecodeFn = bool (*)(uint32_t value, uint16_t &code);

inline constexpr size_t kHexFormBytes = kHexFormLength * kUnitBytes;

// The readers' contract is stated with their declarations in wuk_iconv.h.
template <DecodeFn Decode>
inline int read_process_code(uint16_t *code, const unsigned char **inbuf, size_t *inbytesleft,
                             unsigned char **outbuf, size_t *outbytesleft, icv_state *cd) {
    const CursorVars<> caller{inbuf, inbytesleft, outbuf, outbytesleft};
    Cursors w = working_copy(caller);
    const size_t left_at_entry = w.inleft;

    // With no byte left the replacement stands for an empty tail. Where it
    // would become the hex form of the byte before the input pointer, a byte
    // that is not the caller's input, nothing happens instead.
    if (w.inleft == 0 && (cd->behavior & FLAG_REPLACE_INVALID) != 0 && writes_non_identical_forms(cd->behavior))
        return 0;

    // Byte by byte: the input needs no alignment and may end anywhere.
    uint32_t value = 0;
    for (size_t i = 0; i < kUnitBytes; ++i) {
        if (w.inleft == 0) {
            // An incomplete tail, already read; one replacement stands for it.
            if ((cd->behavior & FLAG_REPLACE_INVALID) == 0) {
                errno = EINVAL;
                return -1;
            }
            if (__icv_invalid(&w.in, &w.out, &w.outleft, cd) == -1) return -1;
            commit(caller, w);
            return 0;
        }
        value |= uint32_t{*w.in} << (8 * i);
        ++w.in;
        --w.inleft;
    }

    uint16_t decoded;
    if (!Decode(value, decoded)) {
        // Set before the policy runs, so it stays set when the policy copes.
        errno = EILSEQ;
        if ((cd->behavior & FLAG_MASK_ILLEGAL) == 0) return -1;
        if (__icv_illegal(&w.in, &w.inleft, &w.out, &w.outleft, cd, static_cast<int>(kUnitBytes)) == -1) return -1;
        commit(caller, w);
        return 0;
    }

    // A valid I or N may begin a hex form; restoration is tried only when the
    // whole form fits in the input.
    if ((cd->behavior & FLAG_MASK_RESTORE) != 0 && left_at_entry >= kHexFormBytes && begins_hex_form(value)) {
        const int restored = __restore_hex_wchar(&w.in, &w.inleft, &w.out, &w.outleft, cd);
        if (restored == -1) return -1;
        if (restored == 1) {
            commit(caller, w);
            return 0;
        }
    }

    *code = decoded;
    commit(caller, w);
    return static_cast<int>(kUnitBytes);
}

}  // namespace wuk
