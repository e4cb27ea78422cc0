// The hex forms the decoding writes itself and the form texts its runs
// escape, by the family's one form rule.
#include "python/src/hex_forms.h"

#include <cstring>

#include "common/hex_form.h"
#include "common/restore_hex.h"
#include "python/src/held_tail.h"

static_assert(HEX_FORM_CHARS == wuk::kHexFormLength, "a form's length is the family's");

extern "C" int escapes_form_texts(unsigned flags, const unsigned char *text, size_t size) {
    if (!wuk::writes_hex_forms(flags)) return 0;
    constexpr size_t kLength = wuk::kHexFormLength;
    for (size_t at = 0; at + kLength <= size; ++at) {
        if (!wuk::begins_hex_form(text[at])) continue;
        const auto units = wuk::read_form_units<1>(text + at, [](const unsigned char *p) { return uint32_t{*p}; });
        if (wuk::is_hex_form(units, {true, true})) return 1;
    }
    return 0;
}

extern "C" size_t held_form_text(unsigned flags, const unsigned char *text, size_t size) {
    if (!wuk::writes_hex_forms(flags)) return 0;
    // The encoding's rule for a tail of code points, on the last bytes as
    // code points (no byte is a surrogate).
    constexpr size_t kLongest = HELD_TAIL_MAX;
    uint32_t last[kLongest];
    const size_t n = size < kLongest ? size : kLongest;
    for (size_t k = 0; k < n; ++k) last[k] = text[size - n + k];
    return held_tail(last, n, 1);
}

extern "C" void illegal_forms(const unsigned char *bytes, size_t n, char *out) {
    for (size_t i = 0; i < n; ++i) {
        const wuk::HexForm form = wuk::hex_form(bytes[i], 0);
        std::memcpy(out + i * wuk::kHexFormLength, form.chars, wuk::kHexFormLength);
    }
}
