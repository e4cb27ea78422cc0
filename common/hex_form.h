// The hex form of one byte: "IL--" or "NI--" and two upper-case digits.
// Shared by every replacement writer and every restorer of the family.
#pragma once

#include <cstdint>

#include "wuk_iconv.h"

namespace wuk {

inline constexpr int kHexFormLength = 6;

inline constexpr uint8_t hex_digit(unsigned nibble) {
    return static_cast<uint8_t>(nibble < 10 ? 0x30 + nibble : 0x37 + nibble);
}

// Upper-case only: a restored form must be one that a writer produced.
inline constexpr bool is_hex_digit(uint32_t unit) {
    return (unit >= 0x30 && unit <= 0x39) || (unit >= 0x41 && unit <= 0x46);
}

inline constexpr unsigned hex_value(uint32_t digit) { return digit <= 0x39 ? digit - 0x30 : digit - 0x37; }

struct HexForm {
    uint8_t chars[kHexFormLength];
};

// Any flag bit but HEX_NO_ESC_SEQ marks a non-identical character.
inline constexpr HexForm hex_form(int byte, int hex_flags) {
    const bool non_identical = (hex_flags & ~HEX_NO_ESC_SEQ) != 0;
    const unsigned b = static_cast<unsigned>(byte) & 0xFF;
    return HexForm{{static_cast<uint8_t>(non_identical ? 'N' : 'I'), static_cast<uint8_t>(non_identical ? 'I' : 'L'),
                    '-', '-', hex_digit(b >> 4), hex_digit(b & 0xF)}};
}

inline constexpr uint8_t kIllegalPrefix[4] = {'I', 'L', '-', '-'};
inline constexpr uint8_t kNonIdenticalPrefix[4] = {'N', 'I', '-', '-'};

}  // namespace wuk
