// The characters that glibc's EUC-JP-MS converter writes otherwise than the
// text module does, from UTF-16LE: every other character gets the same
// bytes from both, or is refused by both. Shared by the test that runs both
// and by the test that holds the manual page's table to this one.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/jis_cells.h"

struct FromUnicodeDifference {
    uint32_t u;
    std::string ours;       // the text module's bytes, "A1 C1"; "" when it refuses
    std::string eucjp_ms;   // EUC-JP-MS's bytes
};

// The bytes of a JIS cell in EUC-JP text, as the documents write them.
inline std::string shown_jis_cell(const JisCell &j) {
    char text[16];
    std::snprintf(text, sizeof text, "%s%02X %02X", j.code_set == 3 ? "8F " : "", 0xA0 + j.row, 0xA0 + j.cell);
    return text;
}

inline std::vector<FromUnicodeDifference> eucjp_ms_from_unicode_differences() {
    // The seven JIS cells: EUC-JP-MS writes each for the code page 932 form
    // it reads there; here the cell reads as the JIS value, so the form has
    // no cell, but for the one that a JIS X 0212 cell of its own holds.
    struct OwnCell {
        uint16_t u;
        const char *bytes;
    };
    constexpr OwnCell kFormsWithACell[] = {{0xFF5E, "8F A2 B7"}};
    std::vector<FromUnicodeDifference> d;
    for (const JisCell &j : kJisCells) {
        std::string ours;
        for (const OwnCell &c : kFormsWithACell)
            if (c.u == j.eucjp_ms_value) ours = c.bytes;
        d.push_back({j.eucjp_ms_value, ours, shown_jis_cell(j)});
    }
    // EUC-JP-MS's one-way mappings, to cells that read back as another
    // character (U+005C, U+007E, U+2015); the module writes a cell only for
    // the character it decodes to.
    d.push_back({0x00A5, "", "5C"});
    d.push_back({0x203E, "", "7E"});
    d.push_back({0x2014, "", "A1 BD"});
    return d;
}
