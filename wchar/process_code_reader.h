// The reading steps that the EUC and PCK process-code readers share: the
// byte-by-byte little-endian read, the restoration test, the illegal and the
// incomplete paths, and the commit. Only the decoding of a value differs.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "hex_form.h"
#include "wuk_iconv.h"

namespace wuk {

// Decode(value, code) returns false for an illegal value.
using DecodeFn = bool (*)(uint32_t value, uint16_t &code);

inline constexpr size_t kUnitBytes = 4;
inline constexpr size_t kHexFormBytes = kHexFormLength * kUnitBytes;

// Result 4: *code filled, one value consumed. 0: input consumed without a
// character (discarded, replaced or restored). -1: errno set, nothing
// committed. The four cursors are committed exactly when the result is not -1.
template <DecodeFn Decode>
inline int read_process_code(uint16_t *code, const unsigned char **inbuf, size_t *inbytesleft,
                             unsigned char **outbuf, size_t *outbytesleft, icv_state *cd) {
    const unsigned char *in = *inbuf;
    size_t inleft = *inbytesleft;
    unsigned char *out = *outbuf;
    size_t outleft = *outbytesleft;
    const size_t left_at_entry = inleft;

    auto commit = [&] {
        *inbuf = in;
        *inbytesleft = inleft;
        *outbuf = out;
        *outbytesleft = outleft;
    };

    // With no byte left there is nothing to replace, and no byte before the
    // input pointer may be taken as the replaced one: nothing happens.
    if (inleft == 0 && (cd->behavior & FLAG_REPLACE_INVALID) != 0) return 0;

    // Byte by byte: the input needs no alignment and may end anywhere.
    uint32_t value = 0;
    for (size_t i = 0; i < kUnitBytes; ++i) {
        if (inleft == 0) {
            // An incomplete tail, already read; one replacement stands for it.
            if ((cd->behavior & FLAG_REPLACE_INVALID) == 0) {
                errno = EINVAL;
                return -1;
            }
            if (__icv_invalid(&in, &out, &outleft, cd) == -1) return -1;
            inleft = 0;
            commit();
            return 0;
        }
        value |= uint32_t{*in} << (8 * i);
        ++in;
        --inleft;
    }

    uint16_t decoded;
    if (!Decode(value, decoded)) {
        // Set before the policy runs, so it stays set when the policy copes.
        errno = EILSEQ;
        if ((cd->behavior & FLAG_MASK_ILLEGAL) == 0) return -1;
        if (__icv_illegal(&in, &inleft, &out, &outleft, cd, static_cast<int>(kUnitBytes)) == -1) return -1;
        commit();
        return 0;
    }

    // A valid I or N may begin a hex form; restoration is tried only when the
    // whole form fits in the input.
    if ((cd->behavior & FLAG_MASK_RESTORE) != 0 && left_at_entry >= kHexFormBytes && begins_hex_form(value)) {
        const int restored = __restore_hex_wchar(&in, &inleft, &out, &outleft, cd);
        if (restored == -1) return -1;
        if (restored == 1) {
            commit();
            return 0;
        }
    }

    *code = decoded;
    commit();
    return static_cast<int>(kUnitBytes);
}

}  // namespace wuk
