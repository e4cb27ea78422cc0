// The algorithm every hex restorer shares, for input units of Width bytes:
// unit 0 ("I" or "N") ends at the input pointer, units 1-5 follow it.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "common/hex_form.h"
#include "wuk-iconv/wuk_iconv.h"

namespace wuk {

struct AcceptedPrefixes {
    bool illegal;        // "IL--"
    bool non_identical;  // "NI--"
};

// read_unit(p) forms the value of the unit that starts at p. The result is
// the restorers' (wuk_iconv.h).
template <size_t Width, typename ReadUnit>
inline int restore_hex_form(const unsigned char **inbuf, size_t *inbytesleft, unsigned char **outbuf,
                            size_t *outbytesleft, AcceptedPrefixes accepted, ReadUnit read_unit) {
    // Never read past the caller's input: a form needs five further units.
    if (*inbytesleft < 5 * Width) return 0;

    const unsigned char *unit0 = *inbuf - Width;
    uint32_t units[kHexFormLength];
    for (int i = 0; i < kHexFormLength; ++i) units[i] = read_unit(unit0 + i * Width);

    auto prefix_is = [&](const uint8_t (&prefix)[4]) {
        for (int i = 0; i < 4; ++i)
            if (units[i] != prefix[i]) return false;
        return true;
    };
    const bool prefixed = (accepted.illegal && prefix_is(kIllegalPrefix)) ||
                          (accepted.non_identical && prefix_is(kNonIdenticalPrefix));
    if (!prefixed || !is_hex_digit(units[4]) || !is_hex_digit(units[5])) return 0;

    if (*outbytesleft == 0) {
        errno = E2BIG;
        return -1;
    }
    **outbuf = static_cast<unsigned char>(hex_value(units[4]) << 4 | hex_value(units[5]));
    *outbuf += 1;
    *outbytesleft -= 1;
    *inbuf += 5 * Width;
    *inbytesleft -= 5 * Width;
    return 1;
}

}  // namespace wuk
