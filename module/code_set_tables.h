// Code-set to UCS-2 tables of the four EUC-JP code sets, and the one-read
// lookups the conversion loop uses. The tables are constant data of the
// module, hidden from its dynamic symbol table.
#pragma once

#include <cstdint>

#include "wchar/euc_decode.h"

extern "C" {
// Code set 0: the byte 0x00-0x7F (identity: ASCII, not JIS X 0201 Roman).
extern const uint16_t _wuk_tbl_jisx0201roman_to_ucs2[128];
// Code set 2: the byte 0xA1-0xDF, less 0xA1.
extern const uint16_t _wuk_tbl_jisx0201kana_to_ucs2[63];
// Code set 1 and code set 3: 94 rows x 94 cells, row after row.
extern const uint16_t _wuk_tbl_jisx0208_to_ucs2[94 * 94];
extern const uint16_t _wuk_tbl_jisx0212_to_ucs2[94 * 94];
// Code set 1 by the two 7-bit fields, first << 7 | second: the cells of the
// table above at 0x21-0x7E of each field, U+FFFD elsewhere. For the vector
// kernel, where one read then both tests the fields and maps the cell.
extern const uint16_t _wuk_tbl_jisx0208_fields_to_ucs2[128 * 128];
}

namespace wuk {

inline constexpr uint16_t kNoCharacter = 0xFFFD;
inline constexpr int kCells = 94;

// Index of an EUC two-byte code in a 94 x 94 table. Code set 1 keeps the top
// bit of its second byte, code set 3 has it cleared; masking it away serves
// both.
inline constexpr unsigned kanji_index(uint16_t euc_code) {
    return ((euc_code >> 8) - 0xA1u) * kCells + ((euc_code & 0x7Fu) - 0x21u);
}

inline uint16_t lookup_roman(uint16_t euc_code) { return _wuk_tbl_jisx0201roman_to_ucs2[euc_code & 0x7F]; }

// Code set 2 is read over 0xA1-0xFE; the bytes past 0xDF have no character.
inline uint16_t lookup_kana(uint16_t euc_code) {
    const uint32_t low = euc_code & kFieldMask;
    return low <= kKanaLowLast ? _wuk_tbl_jisx0201kana_to_ucs2[low - kKanaLowFirst] : kNoCharacter;
}

inline uint16_t lookup_jisx0208(uint16_t euc_code) { return _wuk_tbl_jisx0208_to_ucs2[kanji_index(euc_code)]; }
inline uint16_t lookup_jisx0212(uint16_t euc_code) { return _wuk_tbl_jisx0212_to_ucs2[kanji_index(euc_code)]; }

// The UCS-2 value of a valid euc_code, picked by its code set (euc_code AND
// 0x8080). U+FFFD: no character with an identical Unicode counterpart.
inline uint16_t map_euc_code(uint16_t euc_code) {
    switch (euc_code & 0x8080) {
    case 0x0000: return lookup_roman(euc_code);
    case 0x0080:
        // The 8-bit process-code values 0x80-0xFF pass through unchanged.
        if (euc_code & 0x1000) return euc_code & 0xFF;
        return lookup_kana(euc_code);
    case 0x8000: return lookup_jisx0212(euc_code);
    default: return lookup_jisx0208(euc_code);
    }
}

}  // namespace wuk
