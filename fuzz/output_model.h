// The expected output of the module's writers, built byte by byte without
// any room limit: UTF-16 in the descriptor's byte order with a pending
// byte-order mark, the hex forms, and the count of non-identical characters.
#pragma once

#include <cstdint>

#include "fuzz/byte_reader.h"

namespace fuzz {

struct ModelOutput {
    bool little = true;        // descriptor little_endian == 1
    bool bom_pending = false;  // descriptor bom_written == 0
    uint32_t counted = 0;      // additions to non_identical_count
    Bytes bytes;
};

inline void put_unit16(ModelOutput &out, uint16_t unit) {
    const uint8_t high = static_cast<uint8_t>(unit >> 8), low = static_cast<uint8_t>(unit);
    out.bytes.push_back(out.little ? low : high);
    out.bytes.push_back(out.little ? high : low);
}

// false: above U+10FFFF, nothing written (EILSEQ).
inline bool put_unicode(ModelOutput &out, uint32_t code_point) {
    if (code_point > 0x10FFFF) return false;
    if (out.bom_pending) put_unit16(out, 0xFEFF);
    out.bom_pending = false;
    if (code_point <= 0xFFFF) {
        put_unit16(out, static_cast<uint16_t>(code_point));
    } else {
        put_unit16(out, static_cast<uint16_t>(0xD800 + ((code_point - 0x10000) >> 10)));
        put_unit16(out, static_cast<uint16_t>(0xDC00 + ((code_point - 0x10000) & 0x3FF)));
    }
    if (code_point == 0xFFFD) ++out.counted;
    return true;
}

// "IL--XX" or "NI--XX", upper-case digits, as six ASCII characters.
inline Bytes hex_form_chars(int byte, bool non_identical) {
    static const char digits[] = "0123456789ABCDEF";
    const unsigned b = static_cast<unsigned>(byte) & 0xFF;
    return Bytes{static_cast<uint8_t>(non_identical ? 'N' : 'I'), static_cast<uint8_t>(non_identical ? 'I' : 'L'),
                 '-', '-', static_cast<uint8_t>(digits[b >> 4]), static_cast<uint8_t>(digits[b & 0xF])};
}

inline void put_hex_form_unicode(ModelOutput &out, int byte, bool non_identical) {
    for (uint8_t ch : hex_form_chars(byte, non_identical)) put_unicode(out, ch);
}

}  // namespace fuzz
