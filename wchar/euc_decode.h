// The layout of one eucJP process-code value, its validation and its 16-bit
// EUC form. Shared by the reader and by the conversion loop's fast path.
#pragma once

#include <cstddef>
#include <cstdint>

#include "wuk-iconv/wuk_iconv.h"

namespace wuk {

// Bytes of one value in the input.
inline constexpr size_t kUnitBytes = ICV_PROCESS_CODE_BYTES;

inline constexpr uint32_t kTagMask = 0x30000000;
inline constexpr uint32_t kTagCodeSet0 = 0x00000000;
inline constexpr uint32_t kTagCodeSet1 = 0x30000000;  // JIS X 0208
inline constexpr uint32_t kTagCodeSet2 = 0x10000000;  // JIS X 0201 katakana
inline constexpr uint32_t kTagCodeSet3 = 0x20000000;  // JIS X 0212

// The 7-bit fields; the high one is 0 in every valid value.
inline constexpr uint32_t kFieldMask = 0x7F;
inline constexpr uint32_t kMiddleField = kFieldMask << 7;
inline constexpr uint32_t kHighField = kFieldMask << 14;
// The bits that tell a valid value's code set: its tag, with the high field 0.
inline constexpr uint32_t kTagAndHigh = kTagMask | kHighField;

// Code set 2 is valid over the low fields 0x21-0x7E (EUC A1-FE); only
// 0x21-0x5F (EUC A1-DF) hold katakana, U+FF61-U+FF9F in order.
inline constexpr uint32_t kKanaLowFirst = 0x21;
inline constexpr uint32_t kKanaLowLast = 0x5F;
inline constexpr uint16_t kKanaToUnicode = 0xFF61 - kKanaLowFirst;  // added to the low field

// The value of a character from its code set (0-3) and its bytes without
// the single-shift byte, as __get_eucwchar builds it: checks nothing, the
// bytes' top bits are dropped for code sets 1-3, and every number but 0, 1
// and 2 builds code set 3.
inline constexpr uint32_t build_value(int code_set, uint8_t first, uint8_t second) {
    const uint32_t hi = uint32_t{first} & kFieldMask;
    const uint32_t lo = uint32_t{second} & kFieldMask;
    switch (code_set) {
    case 0: return first;
    case 1: return kTagCodeSet1 | hi << 7 | lo;
    case 2: return kTagCodeSet2 | hi;
    default: return kTagCodeSet3 | hi << 7 | lo;
    }
}

inline constexpr bool in_94(uint32_t field) { return field >= 0x21 && field <= 0x7E; }

// euc_code: code set 0 0x00-0x7F, 8-bit values 0x1080-0x10FF, code set 2
// 0x00A1-0x00FE, code set 1 0xA1A1-0xFEFE, code set 3 0xA121-0xFE7E.
inline constexpr bool decode_euc(uint32_t value, uint16_t &euc_code) {
    const uint32_t high = (value >> 14) & kFieldMask;
    const uint32_t middle = (value >> 7) & kFieldMask;
    const uint32_t low = value & kFieldMask;
    switch (value & kTagMask) {
    case kTagCodeSet0:
        if (middle == 0 && high == 0) {
            euc_code = static_cast<uint16_t>(low);
            return true;
        }
        // The 8-bit range is tested on the whole value: no stray bit allowed.
        if (value >= 0x80 && value <= 0xFF) {
            euc_code = static_cast<uint16_t>(0x1000 | value);
            return true;
        }
        return false;
    case kTagCodeSet1:
        if (high != 0 || !in_94(middle) || !in_94(low)) return false;
        euc_code = static_cast<uint16_t>(0x8080 | middle << 8 | low);
        return true;
    case kTagCodeSet2:
        if (high != 0 || middle != 0 || !in_94(low)) return false;
        euc_code = static_cast<uint16_t>(0x0080 | low);
        return true;
    default:  // kTagCodeSet3
        if (high != 0 || !in_94(middle) || !in_94(low)) return false;
        euc_code = static_cast<uint16_t>(0x8000 | middle << 8 | low);
        return true;
    }
}

}  // namespace wuk
