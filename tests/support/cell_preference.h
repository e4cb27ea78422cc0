// The cells that decode to each UCS-2 value, read from the forward tables
// alone, in the order the way back prefers them: code set 0, code set 1,
// code set 2, code set 3, then the 8-bit values; within each, the lowest
// cell first. The first cell of a value is the one conversion from Unicode
// must choose. Also the cells written as the documents write them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "module/code_set_tables.h"

// Every valid euc_code, in preference order.
inline std::vector<uint16_t> cells_in_preference_order() {
    std::vector<uint16_t> cells;
    for (unsigned b = 0x00; b <= 0x7F; ++b) cells.push_back(static_cast<uint16_t>(b));
    for (unsigned hi = 0xA1; hi <= 0xFE; ++hi)
        for (unsigned lo = 0xA1; lo <= 0xFE; ++lo) cells.push_back(static_cast<uint16_t>(hi << 8 | lo));
    for (unsigned b = 0xA1; b <= 0xFE; ++b) cells.push_back(static_cast<uint16_t>(b));
    for (unsigned hi = 0xA1; hi <= 0xFE; ++hi)
        for (unsigned lo = 0x21; lo <= 0x7E; ++lo) cells.push_back(static_cast<uint16_t>(hi << 8 | lo));
    for (unsigned b = 0x80; b <= 0xFF; ++b) cells.push_back(static_cast<uint16_t>(0x1000 | b));
    return cells;
}

// cells[u]: the cells that decode to u, in preference order; empty when no
// cell does (U+FFFD marks a cell without a character, so it has none).
struct CellsOfValues {
    std::vector<std::vector<uint16_t>> cells = std::vector<std::vector<uint16_t>>(0x10000);
};

inline CellsOfValues cells_of_values() {
    CellsOfValues c;
    for (uint16_t e : cells_in_preference_order()) {
        const uint16_t u = wuk::map_euc_code(e);
        if (u != wuk::kNoCharacter) c.cells[u].push_back(e);
    }
    return c;
}

inline bool is_8bit_value(uint16_t euc_code) { return (euc_code & 0xFF00) == 0x1000; }

// A cell as the documents write it: its EUC-JP bytes ("8F A2 B7"), or
// "8-bit A1" for an 8-bit value, which EUC-JP text has no cell for.
inline std::string shown_cell(uint16_t euc_code) {
    char text[16];
    if (is_8bit_value(euc_code))
        std::snprintf(text, sizeof text, "8-bit %02X", euc_code & 0xFF);
    else if (euc_code < 0x80)
        std::snprintf(text, sizeof text, "%02X", euc_code);
    else if (euc_code < 0x100)
        std::snprintf(text, sizeof text, "8E %02X", euc_code);
    else if (euc_code & 0x80)
        std::snprintf(text, sizeof text, "%02X %02X", euc_code >> 8, euc_code & 0xFF);
    else
        std::snprintf(text, sizeof text, "8F %02X %02X", euc_code >> 8, (euc_code & 0xFF) | 0x80);
    return text;
}
