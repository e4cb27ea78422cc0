// The seven cells where glibc's EUC-JP-MS converter gives the code page 932
// form and the module holds the JIS value: the one known difference between
// the two in reading EUC-JP, shared by every test that compares them.
#pragma once

#include <cstdint>

struct JisCell {
    int code_set;  // 1: JIS X 0208, 3: JIS X 0212
    int row, cell;  // JIS numbers, 1-94
    uint16_t eucjp_ms_value, module_value;
};

inline constexpr JisCell kJisCells[] = {
    {1, 1, 33, 0xFF5E, 0x301C}, {1, 1, 34, 0x2225, 0x2016}, {1, 1, 61, 0xFF0D, 0x2212},
    {1, 1, 81, 0xFFE0, 0x00A2}, {1, 1, 82, 0xFFE1, 0x00A3}, {1, 2, 44, 0xFFE2, 0x00AC},
    {3, 2, 35, 0xFFE4, 0x00A6},
};

// The JIS cell a character stands in, given its code set and its EUC bytes
// (0xA1-0xFE, without the single shift), or null.
inline const JisCell *jis_cell(int code_set, uint8_t first, uint8_t second) {
    for (const JisCell &j : kJisCells)
        if (j.code_set == code_set && j.row == first - 0xA0 && j.cell == second - 0xA0) return &j;
    return nullptr;
}
