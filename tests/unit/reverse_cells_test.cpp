// The reverse lookup cell by cell: for every UCS-2 value it gives the cell
// that the forward tables, walked in preference order, find first for that
// value, and no cell exactly where no cell decodes to the value.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "from_unicode/ucs2_to_euc.h"
#include "module/code_set_tables.h"
#include "tests/support/cell_preference.h"

namespace {

std::string hex4(unsigned v) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", v);
    return text;
}

// What the lookup gives, or what the walk chose, as one readable word.
std::string cell_word(uint16_t euc_code) { return euc_code == kNoCell ? "none" : hex4(euc_code); }

TEST(ReverseCells, EveryValueGetsTheFirstCellInPreferenceOrder) {
    const CellsOfValues c = cells_of_values();
    std::string report;
    int wrong = 0;
    for (unsigned u = 0; u <= 0xFFFF; ++u) {
        const auto &cells = c.cells[u];
        const uint16_t want = cells.empty() ? kNoCell : cells.front();
        const uint16_t got = ucs2_to_euc_code(static_cast<uint16_t>(u));
        if (got == want) continue;
        if (++wrong <= 20)
            report += "  U+" + hex4(u) + ": lookup " + cell_word(got) + ", first cell " + cell_word(want) + "\n";
    }
    EXPECT_EQ(wrong, 0) << "values with another cell than the first that decodes to them:\n" << report;
}

// The rule itself, on cells the walk must order right for the test above to
// mean anything: where code sets meet, and where no cell decodes to a value.
TEST(ReverseCells, PreferenceOrderWhereCodeSetsOverlap) {
    struct Case {
        uint16_t u;
        uint16_t cell;
        const char *why;
    };
    const Case cases[] = {
        {0x2160, 0xADB5, "code set 1 row 13 before code set 3 row 83"},
        {0xFF5E, 0xA237, "the code page 932 form with a code set 3 cell"},
        {0xFF61, 0x00A1, "code set 2"},
        {0xE000, 0xF5A1, "code set 1 user-defined rows"},
        {0xFFFD, kNoCell, "the mark of a cell without a character"},
        {0xD800, kNoCell, "surrogate"},
        {0x203E, kNoCell, "no cell"},
    };
    for (const Case &k : cases) {
        EXPECT_EQ(cell_word(ucs2_to_euc_code(k.u)), cell_word(k.cell)) << "U+" << hex4(k.u) << ": " << k.why;
        if (k.cell != kNoCell) {
            EXPECT_EQ(hex4(wuk::map_euc_code(k.cell)), hex4(k.u)) << k.why;
        }
    }
}

}  // namespace
