// A cell's euc_code taken apart: its code set and its EUC bytes without the
// single-shift byte, as __get_eucwchar takes them and as EUC-JP text
// carries them.
#pragma once

#include <cstdint>

namespace wuk {

struct EucCell {
    int code_set;    // 0-3; an 8-bit value is code set 0
    uint8_t first;   // code set 0 and 2: the byte; 1 and 3: the first byte
    uint8_t second;  // code set 1 and 3: the second byte, top bit set; else 0
};

// euc_code: 0x00-0x7F code set 0, 0x1080-0x10FF an 8-bit value, 0x00A1-0x00FE
// code set 2, 0xA1A1-0xFEFE code set 1, 0xA121-0xFE7E code set 3 (its second
// byte's top bit cleared), told apart by euc_code AND 0x8080.
inline constexpr EucCell euc_cell(uint16_t euc_code) {
    const auto high = static_cast<uint8_t>(euc_code >> 8);
    const auto low = static_cast<uint8_t>(euc_code);
    switch (euc_code & 0x8080) {
    case 0x0000: return {0, low, 0};
    case 0x0080: return (euc_code & 0x1000) != 0 ? EucCell{0, low, 0} : EucCell{2, low, 0};
    case 0x8000: return {3, high, static_cast<uint8_t>(low | 0x80)};
    default: return {1, high, low};
    }
}

}  // namespace wuk
