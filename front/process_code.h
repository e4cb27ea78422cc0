// eucJP process code as the front end builds and reads it: 4-byte values,
// low byte first, in the layout of the module's __get_eucwchar (the
// code-set tag in bits 28-29, the bytes less their top bit in 7-bit fields).
#pragma once

#include <cstddef>
#include <cstdint>

#include "euc_decode.h"
#include "wuk_iconv.h"

namespace icv_front {

inline constexpr size_t kUnitBytes = ICV_PROCESS_CODE_BYTES;

// The value of the 4 bytes at p, low byte first.
inline uint32_t value_at(const unsigned char *p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// What __get_eucwchar(code_set, first, second) gives.
inline constexpr uint32_t build_value(int code_set, uint8_t first, uint8_t second) {
    const uint32_t hi = uint32_t{first} & 0x7F;
    const uint32_t lo = uint32_t{second} & 0x7F;
    switch (code_set) {
    case 0: return first;
    case 1: return wuk::kTagCodeSet1 | hi << 7 | lo;
    case 2: return wuk::kTagCodeSet2 | hi;
    default: return wuk::kTagCodeSet3 | hi << 7 | lo;
    }
}

// The length in the text of the character a value was built from.
inline constexpr unsigned text_length(uint32_t value) {
    switch (value & wuk::kTagMask) {
    case wuk::kTagCodeSet0: return 1;
    case wuk::kTagCodeSet3: return 3;
    default: return 2;
    }
}

}  // namespace icv_front
