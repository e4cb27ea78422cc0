// Invalid-character replacement writers for byte targets and ISO-2022-JP.
// Both count the replacement first, so one that does not fit is counted too.
#include <cstddef>

#include "common/byte_output.h"
#include "common/counting.h"
#include "common/cursors.h"
#include "common/iso2022jp_designations.h"
#include "wuk-iconv/wuk_iconv.h"

using wuk::kDesignateKanji;
using wuk::kDesignateRoman;

extern "C" {

// The replacement's width follows its value, most significant byte first.
int __replace_invalid_ascii(unsigned char **outbuf, size_t *outbytesleft, icv_state *cd) {
    wuk::count_non_identical(cd);
    const uint32_t r = cd->replacement_char;
    const uint8_t bytes[3] = {static_cast<uint8_t>(r >> 16), static_cast<uint8_t>(r >> 8), static_cast<uint8_t>(r)};
    const size_t width = r <= 0xFF ? 1 : r <= 0xFFFF ? 2 : 3;

    const wuk::OutputVars caller{outbuf, outbytesleft};
    wuk::Cursors w = wuk::working_copy(caller);
    if (!wuk::put_bytes(w.out, w.outleft, bytes + 3 - width, width)) return -1;
    wuk::commit(caller, w);
    return 0;
}

// shift_state 0: a one-byte set is designated; 1: JIS X 0208; else neither.
int __replace_invalid_iso2022jp(unsigned char **outbuf, size_t *outbytesleft, icv_state *cd) {
    wuk::count_non_identical(cd);
    const uint32_t r = cd->replacement_char;
    const wuk::OutputVars caller{outbuf, outbytesleft};
    wuk::Cursors w = wuk::working_copy(caller);

    if (r < 0x7F) {
        if (cd->shift_state != 0 && !wuk::put_bytes(w.out, w.outleft, kDesignateRoman, sizeof kDesignateRoman))
            return -1;
        if (!wuk::put_byte(w.out, w.outleft, static_cast<uint8_t>(r))) return -1;
    } else if (r <= 0xFF) {
        return 0;  // no 7-bit form exists; nothing to write
    } else {
        if (cd->shift_state != 1 && !wuk::put_bytes(w.out, w.outleft, kDesignateKanji, sizeof kDesignateKanji))
            return -1;
        const uint8_t pair[2] = {static_cast<uint8_t>(r >> 8), static_cast<uint8_t>(r)};
        if (!wuk::put_bytes(w.out, w.outleft, pair, 2)) return -1;
    }
    wuk::commit(caller, w);
    return 0;
}

}  // extern "C"
