// The hex form of one byte: "IL--" or "NI--" and two upper-case digits.
// Shared by every replacement writer and every restorer of the family.
#pragma once

#include <cstddef>
#include <cstdint>

#include "wuk-iconv/wuk_iconv.h"

namespace wuk {

inline constexpr int kHexFormLength = 6;

inline constexpr uint8_t hex_digit(unsigned nibble) {
    return static_cast<uint8_t>(nibble < 10 ? '0' + nibble : 'A' + (nibble - 10));
}

// Upper-case only: a restored form must be one that a writer produced.
inline constexpr bool is_hex_digit(uint32_t unit) { return (unit >= '0' && unit <= '9') || (unit >= 'A' && unit <= 'F'); }

inline constexpr unsigned hex_value(uint32_t digit) { return digit <= '9' ? digit - '0' : digit - 'A' + 10; }

inline constexpr uint8_t kIllegalPrefix[4] = {'I', 'L', '-', '-'};
inline constexpr uint8_t kNonIdenticalPrefix[4] = {'N', 'I', '-', '-'};

// Whether a unit may begin a hex form: the first letter of either prefix.
inline constexpr bool begins_hex_form(uint32_t unit) {
    return unit == kIllegalPrefix[0] || unit == kNonIdenticalPrefix[0];
}

// Whether unit v may stand at position k of a hex form text whose first
// unit is lead, as the restorers read forms: "IL--" or "NI--", then two
// upper-case digits.
inline constexpr bool fits_hex_form(uint32_t lead, size_t k, uint32_t v) {
    if (k >= 4) return is_hex_digit(v);
    if (k == 0) return begins_hex_form(v);
    const uint8_t *prefix = lead == kIllegalPrefix[0] ? kIllegalPrefix : kNonIdenticalPrefix;
    return v == prefix[k];
}

// Whether unit(0..n) (n below kHexFormLength) could be the start of a hex
// form text: what more input may make one (the whole text is is_hex_form,
// restore_hex.h).
template <typename Unit>
inline constexpr bool begins_form_text(Unit unit, size_t n) {
    const uint32_t lead = unit(0);
    for (size_t k = 0; k < n; ++k)
        if (!fits_hex_form(lead, k, unit(k))) return false;
    return true;
}

// Whether the non-identical policy writes the hex forms of a character's
// bytes, the bytes before the input pointer (discard wins over hex forms).
inline constexpr bool writes_non_identical_forms(uint32_t behavior) {
    return (behavior & FLAG_NON_IDENTICAL_DISCARD) == 0 && (behavior & FLAG_NON_IDENTICAL_REPLACE_HEX) != 0;
}

// Whether a step writes hex forms: then it also escapes the form texts of
// its input, so that restoring its output gives that text back.
inline constexpr bool writes_hex_forms(uint32_t behavior) {
    return (behavior & (FLAG_ILLEGAL_REPLACE_HEX | FLAG_NON_IDENTICAL_REPLACE_HEX)) != 0;
}

struct HexForm {
    uint8_t chars[kHexFormLength];
};

// Any flag bit but HEX_NO_ESC_SEQ marks a non-identical character.
inline constexpr HexForm hex_form(int byte, int hex_flags) {
    const bool non_identical = (hex_flags & ~HEX_NO_ESC_SEQ) != 0;
    auto prefix = [non_identical](int i) { return non_identical ? kNonIdenticalPrefix[i] : kIllegalPrefix[i]; };
    const unsigned b = static_cast<unsigned>(byte) & 0xFF;
    return HexForm{{prefix(0), prefix(1), prefix(2), prefix(3), hex_digit(b >> 4), hex_digit(b & 0xF)}};
}

}  // namespace wuk
