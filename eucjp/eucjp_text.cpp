// EUC-JP character boundaries and code sets.
#include "wuk-iconv/eucjp_text.h"

#include "eucjp/eucjp_bytes.h"

using eucjp::graphic;
using eucjp::kSingleShift2;
using eucjp::kSingleShift3;

namespace {

// Fills all four fields of *c and returns the length; the paths that return without it leave *c
// untouched.
int found(eucjp_char *c, int code_set, uint8_t first, uint8_t second, int length) {
    c->code_set = code_set;
    c->first = first;
    c->second = second;
    c->length = static_cast<size_t>(length);
    return length;
}

}  // namespace

extern "C" int eucjp_next_char(const unsigned char *text, size_t size, eucjp_char *c) {
    if (size == 0) return EUCJP_NEED_MORE;
    const uint8_t lead = text[0];
    if (eucjp::ascii(lead) || eucjp::c1_control(lead)) return found(c, 0, lead, 0, 1);

    if (lead == kSingleShift2) {
        if (size < 2) return EUCJP_NEED_MORE;
        // The shift byte counts in the length but is not stored: 8E B1 gives first B1, second 0,
        // length 2.
        return graphic(text[1]) ? found(c, 2, text[1], 0, 2) : EUCJP_INVALID;
    }
    if (lead == kSingleShift3) {
        // Tested before the size, so that 8F 41 is invalid at once, while 8F A1 alone still asks
        // for more.
        if (size >= 2 && !graphic(text[1])) return EUCJP_INVALID;
        if (size < 3) return EUCJP_NEED_MORE;
        return graphic(text[2]) ? found(c, 3, text[1], text[2], 3) : EUCJP_INVALID;
    }
    if (graphic(lead)) {
        if (size < 2) return EUCJP_NEED_MORE;
        // No shift byte here, so the lead is itself the first byte: A4 A2 gives first A4, second
        // A2.
        return graphic(text[1]) ? found(c, 1, lead, text[1], 2) : EUCJP_INVALID;
    }
    return EUCJP_INVALID;  // A0, FF
}
