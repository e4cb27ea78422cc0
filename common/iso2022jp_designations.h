// The ISO-2022-JP designations the byte writers put ahead of their output.
#pragma once

#include <cstdint>

namespace wuk {

inline constexpr uint8_t kDesignateRoman[3] = {0x1B, 0x28, 0x4A};  // ESC ( J: JIS X 0201 Roman
inline constexpr uint8_t kDesignateKanji[3] = {0x1B, 0x24, 0x42};  // ESC $ B: JIS X 0208

}  // namespace wuk
