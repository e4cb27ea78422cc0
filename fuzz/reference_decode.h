// An independent reading of the two process codes and of the EUC-JP code
// sets, written from their documented layouts, against which the module's
// readers and conversion loop are checked. Only the mapping tables are the
// module's own.
#pragma once

#include <cstdint>

#include "module/code_set_tables.h"

namespace fuzz {

enum class CodeSet { Ascii, Byte8, Kana, Jisx0208, Jisx0212 };

struct EucChar {
    CodeSet set;
    uint8_t row;   // 7-bit first byte (code sets 1 and 3)
    uint8_t cell;  // 7-bit last byte, or the whole byte of code set 0 / 8-bit
};

inline bool in_94_set(uint32_t field) { return field >= 0x21 && field <= 0x7E; }

// eucJP process code: tag in bits 28-29, low field bits 0-6, middle 7-13,
// high 14-20 (zero in every valid value); bits 21-27 and 30-31 are ignored,
// except that the 8-bit values 0x80-0xFF must be exactly that.
inline bool reference_euc(uint32_t value, EucChar &ch) {
    const uint32_t low = value & 0x7F, middle = (value >> 7) & 0x7F, high = (value >> 14) & 0x7F;
    const uint32_t tag = (value >> 28) & 3;
    if (tag == 0) {
        if (middle == 0 && high == 0) {
            ch = {CodeSet::Ascii, 0, static_cast<uint8_t>(low)};
            return true;
        }
        if (value >= 0x80 && value <= 0xFF) {
            ch = {CodeSet::Byte8, 0, static_cast<uint8_t>(value)};
            return true;
        }
        return false;
    }
    if (high != 0 || !in_94_set(low)) return false;
    if (tag == 1) {  // JIS X 0201 katakana: one byte
        if (middle != 0) return false;
        ch = {CodeSet::Kana, 0, static_cast<uint8_t>(low)};
        return true;
    }
    if (!in_94_set(middle)) return false;
    ch = {tag == 3 ? CodeSet::Jisx0208 : CodeSet::Jisx0212, static_cast<uint8_t>(middle), static_cast<uint8_t>(low)};
    return true;
}

// The 16-bit EUC form a reader hands back: the EUC bytes, except that code
// set 3 keeps its last byte 7-bit and the 8-bit values carry bit 12.
inline uint16_t euc_code_of(const EucChar &ch) {
    switch (ch.set) {
    case CodeSet::Ascii: return ch.cell;
    case CodeSet::Byte8: return static_cast<uint16_t>(0x1000 | ch.cell);
    case CodeSet::Kana: return static_cast<uint16_t>(0x80 | ch.cell);
    case CodeSet::Jisx0208: return static_cast<uint16_t>((0x80 | ch.row) << 8 | 0x80 | ch.cell);
    case CodeSet::Jisx0212: return static_cast<uint16_t>((0x80 | ch.row) << 8 | ch.cell);
    }
    return 0;
}

inline uint16_t ucs2_of(const EucChar &ch) {
    const unsigned kanji = (ch.row - 0x21u) * 94 + (ch.cell - 0x21u);
    switch (ch.set) {
    case CodeSet::Ascii: return _wuk_tbl_jisx0201roman_to_ucs2[ch.cell];
    case CodeSet::Byte8: return ch.cell;
    case CodeSet::Kana: {
        const unsigned byte = 0x80u | ch.cell;
        return byte <= 0xDF ? _wuk_tbl_jisx0201kana_to_ucs2[byte - 0xA1] : 0xFFFD;
    }
    case CodeSet::Jisx0208: return _wuk_tbl_jisx0208_to_ucs2[kanji];
    case CodeSet::Jisx0212: return _wuk_tbl_jisx0212_to_ucs2[kanji];
    }
    return 0xFFFD;
}

// PCK process code: the one-byte codes as themselves, the two-byte
// Shift-JIS codes moved down by 0x8040 (lead 0x81-0x9F) or 0xC083 (lead
// 0xE0-0xFC); every bit counts and the trail byte must be a Shift-JIS one.
inline bool reference_pck(uint32_t value, uint16_t &sjis) {
    if (value <= 0x7F || (value >= 0xA1 && value <= 0xDF)) {
        sjis = static_cast<uint16_t>(value);
        return true;
    }
    uint32_t code;
    if (value >= 0x0100 && value <= 0x1FBC)
        code = value + 0x8040;
    else if (value >= 0x1FBD && value <= 0x3C79)
        code = value + 0xC083;
    else
        return false;
    const uint32_t lead = code >> 8, trail = code & 0xFF;
    const bool lead_ok = (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC);
    const bool trail_ok = trail >= 0x40 && trail <= 0xFC && trail != 0x7F;
    if (!lead_ok || !trail_ok) return false;
    sjis = static_cast<uint16_t>(code);
    return true;
}

inline uint32_t le32(const uint8_t *p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

}  // namespace fuzz
