// The process-code builders: a value built from in-range bytes must read
// back as those bytes, one built from out-of-range bytes must not read.
#pragma once

#include <cstdint>

#include "fuzz/reference_decode.h"
#include "fuzz/require.h"
#include "wuk-iconv/wuk_iconv.h"

namespace fuzz {

inline void fuzz_euc_builder(int code_set, uint8_t first, uint8_t second) {
    const uint32_t value = static_cast<uint32_t>(__get_eucwchar(code_set, first, second));
    EucChar ch{};
    const bool valid = reference_euc(value, ch);
    // Code sets 1 to 3 are judged on the low seven bits, so 0x30 and 0xB0 must give the same
    // result.
    const uint8_t hi = first & 0x7F, lo = second & 0x7F;
    switch (code_set) {
    case 0:
        // Any first byte must read back here: below 0x80 as itself, above with 0x1000 added, so
        // 0x85 gives 0x1085. The second byte has no part in it.
        require(valid && euc_code_of(ch) == (first < 0x80 ? first : 0x1000 | first), "EUC builder: code set 0");
        break;
    case 1:
        // The equality checks both directions: bytes in range must read, and bytes out of range
        // must not.
        require(valid == (in_94_set(hi) && in_94_set(lo)), "EUC builder: code set 1 range");
        // The fields of ch are compared only when the value was read.
        require(!valid || (ch.set == CodeSet::Jisx0208 && ch.row == hi && ch.cell == lo), "EUC builder: code set 1");
        break;
    case 2:
        require(valid == in_94_set(hi), "EUC builder: code set 2 range");
        require(!valid || (ch.set == CodeSet::Kana && ch.cell == hi), "EUC builder: code set 2");
        break;
    default:  // every other number builds code set 3
        require(valid == (in_94_set(hi) && in_94_set(lo)), "EUC builder: code set 3 range");
        require(!valid || (ch.set == CodeSet::Jisx0212 && ch.row == hi && ch.cell == lo), "EUC builder: code set 3");
        break;
    }
}

inline void fuzz_pck_builder(int code_set, uint8_t first, uint8_t second) {
    const wchar_t built = __get_pckwchar(code_set, first, second);
    if (code_set == 0 || code_set == 1) {
        // Holds for first bytes of 0x80 and up too, whatever the second byte is.
        require(built == first, "PCK builder: one byte as itself");
        return;
    }
    const uint32_t code = uint32_t{first} << 8 | second;
    // The two bytes are compared as one number, so 0x8200 is in range and must be built, although
    // its second byte is below 0x40.
    const bool in_ranges = (code >= 0x8140 && code <= 0x9FFC) || (code >= 0xE040 && code <= 0xFCFC);
    require(in_ranges == (built != static_cast<wchar_t>(-1)), "PCK builder: -1 outside the two ranges");
    // Narrower than the ranges above: 0x8200 and 0x817F are built, but only pairs with a proper
    // second byte are required to read back.
    const bool shift_jis = ((first >= 0x81 && first <= 0x9F) || (first >= 0xE0 && first <= 0xFC)) &&
                           second >= 0x40 && second <= 0xFC && second != 0x7F;
    uint16_t read_back = 0;
    if (shift_jis)
        require(reference_pck(static_cast<uint32_t>(built), read_back) && read_back == code,
                "PCK builder: a Shift-JIS code reads back");
}

}  // namespace fuzz
