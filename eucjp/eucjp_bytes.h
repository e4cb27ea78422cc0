// The byte classes of EUC-JP, one statement for every reader of the text:
// the splitter eucjp_next_char and the block decoder. How they
// combine into characters is laid out in eucjp_text.h.
#pragma once

#include <cstdint>

namespace eucjp {

inline constexpr uint8_t kSingleShift2 = 0x8E;  // leads code set 2
inline constexpr uint8_t kSingleShift3 = 0x8F;  // leads code set 3

inline constexpr bool ascii(uint8_t b) { return b < 0x80; }

// A1-FE: the bytes of the 94-cell sets (the lead and trail of code sets 1
// and 3, the trail of code set 2).
inline constexpr bool graphic(uint8_t b) { return static_cast<uint8_t>(b - 0xA1) < 0x5E; }

// A lone byte 80-8D or 90-9F: a C1 control, code set 0.
inline constexpr bool c1_control(uint8_t b) {
    return (b >= 0x80 && b <= 0x9F) && b != kSingleShift2 && b != kSingleShift3;
}

}  // namespace eucjp
