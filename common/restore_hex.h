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

struct FormUnits {
    uint32_t values[kHexFormLength];
};

// read_unit(p) forms the value of the unit that starts at p; unit0 is the
// first of the six units read.
template <size_t Width, typename ReadUnit>
inline FormUnits read_form_units(const unsigned char *unit0, ReadUnit read_unit) {
    FormUnits units;
    for (int i = 0; i < kHexFormLength; ++i) units.values[i] = read_unit(unit0 + i * Width);
    return units;
}

// Whether six units are the text of a hex form the restorers take: an
// accepted prefix and two upper-case digits. The same test decides which
// form texts a step that writes forms escapes, so that each is restored.
inline bool is_hex_form(const FormUnits &units, AcceptedPrefixes accepted) {
    auto prefix_is = [&](const uint8_t (&prefix)[4]) {
        for (int i = 0; i < 4; ++i)
            if (units.values[i] != prefix[i]) return false;
        return true;
    };
    const bool prefixed = (accepted.illegal && prefix_is(kIllegalPrefix)) ||
                          (accepted.non_identical && prefix_is(kNonIdenticalPrefix));
    return prefixed && is_hex_digit(units.values[4]) && is_hex_digit(units.values[5]);
}

// The result is the restorers' (wuk_iconv.h).
template <size_t Width, typename ReadUnit>
inline int restore_hex_form(const unsigned char **inbuf, size_t *inbytesleft, unsigned char **outbuf,
                            size_t *outbytesleft, AcceptedPrefixes accepted, ReadUnit read_unit) {
    // Never read past the caller's input: a form needs five further units.
    if (*inbytesleft < 5 * Width) return 0;

    const FormUnits form = read_form_units<Width>(*inbuf - Width, read_unit);
    if (!is_hex_form(form, accepted)) return 0;
    const uint32_t *units = form.values;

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
