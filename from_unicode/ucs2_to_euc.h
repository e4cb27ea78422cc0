// UCS-2 to EUC-JP: the euc_code of the cell chosen for a character, from the
// generated two-level table (from_unicode/tables/ucs2_to_euc.cpp). Where
// several cells decode to one character the table holds the one its
// generator's rule picks (tools/gen_kanji_tables.py).
#pragma once

#include <cstdint>

extern "C" {
// The page of each high byte; page 0 has no cell.
extern const uint8_t _wuk_tbl_ucs2_to_euc_page[256];
// The pages, by low byte.
extern const uint16_t _wuk_tbl_ucs2_to_euc_cells[][256];
}

// No cell decodes to the character.
inline constexpr uint16_t kNoCell = 0xFFFF;

// The euc_code of u's cell: 0x00-0x7F code set 0, 0x1080-0x10FF an 8-bit
// value, 0x00A1-0x00DF code set 2, 0xA1A1-0xFEFE code set 1, 0xA121-0xFE7E
// code set 3; kNoCell when no cell decodes to u.
inline uint16_t ucs2_to_euc_code(uint16_t u) {
    return _wuk_tbl_ucs2_to_euc_cells[_wuk_tbl_ucs2_to_euc_page[u >> 8]][u & 0xFF];
}
