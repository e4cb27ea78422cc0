// The two 94 x 94 kanji tables (code sets 1 and 3): every cell against glibc's
// EUC-JP-MS converter, plus the layout facts the decoder relies on.
#include "module/code_set_tables.h"
#include "tests/support/jis_cells.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Checks the two forward tables in two ways: against values fetched from iconv at run time, and
// against counts, ranges and cells written out by hand, which need no converter. Both tables are
// flat arrays of 8836 units; index_of turns a row and cell into a position, and describe turns a
// position back into row, cell and EUC bytes for the messages. The tests share only constants, so
// their order does not matter. Many comparisons go through hex so that a failure prints readable
// values.
constexpr int kSize = 94 * 94;
constexpr uint16_t kNone = 0xFFFD;

// Both arguments must be 1 to 94, while positions count from 0. Row 13 cell 1 is 12 * 94 + 0 =
// 1128; a cell of 95 would land on the first cell of the next row.
int index_of(int row, int cell) { return (row - 1) * 94 + (cell - 1); }

struct CodeSet {
    const char* name;
    const uint16_t* table;
    bool cs3;  // EUC code prefixed by 0x8F
};
// The order matters: kRowCounts, kTotals and the start values of the user-defined rows are indexed
// by the same 0 and 1.
const CodeSet kSets[] = {
    {"JIS X 0208", _wuk_tbl_jisx0208_to_ucs2, false},
    {"JIS X 0212", _wuk_tbl_jisx0212_to_ucs2, true},
};


// One cell through the converter, read as the generator reads it: EILSEQ is
// no character; a single UTF-16 unit with all input consumed is the value;
// anything else yields 0, which no cell holds, so it shows up as a mismatch.
uint16_t decode(iconv_t cd, bool cs3, int row, int cell) {
    char in[3];
    size_t n = 0;
    if (cs3) in[n++] = '\x8F';
    // 1 to 94 becomes A1 to FE, so row 16 cell 1 is sent as B0 A1, or as 8F B0 A1 for code set 3.
    in[n++] = static_cast<char>(row + 0xA0);
    in[n++] = static_cast<char>(cell + 0xA0);
    unsigned char out[8];
    char* inp = in;
    char* outp = reinterpret_cast<char*>(out);
    size_t inleft = n, outleft = sizeof out;
    // Null buffers put the descriptor back into its initial state, so nothing left from the
    // previous cell can affect this one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    errno = 0;
    size_t ret = iconv(cd, &inp, &inleft, &outp, &outleft);
    size_t produced = sizeof out - outleft;
    if (ret == static_cast<size_t>(-1) && errno == EILSEQ && produced == 0) return kNone;
    // The low byte comes first in UTF-16LE: 42 30 becomes 0x3042.
    if (ret == 0 && inleft == 0 && produced == 2) return static_cast<uint16_t>(out[0] | out[1] << 8);
    return 0;
}

std::string hex(uint16_t v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%04X", v);
    return buf;
}

// The inverse of index_of: position 1128 gives 1128 / 94 + 1 = 13 and 1128 % 94 + 1 = 1, shown
// with the EUC bytes ADA1.
std::string describe(const CodeSet& set, int i) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "row %d cell %d (EUC %s%02X%02X)", i / 94 + 1, i % 94 + 1,
                  set.cs3 ? "8F" : "", i / 94 + 0xA1, i % 94 + 0xA1);
    return buf;
}

TEST(KanjiTables, EveryCellMatchesGlibcEucJpMs) {
    iconv_t cd = iconv_open("UTF-16LE", "EUC-JP-MS");
    // iconv_open signals failure with -1, not null. The skip returns from the test, so iconv_close
    // never gets the invalid descriptor.
    if (cd == reinterpret_cast<iconv_t>(-1))
        GTEST_SKIP() << "glibc iconv cannot open EUC-JP-MS -> UTF-16LE here (" << std::strerror(errno)
                     << "); gconv modules missing for this architecture?";
    for (const CodeSet& set : kSets) {
        SCOPED_TRACE(set.name);
        std::vector<uint16_t> want(kSize);
        for (int i = 0; i < kSize; ++i) want[i] = decode(cd, set.cs3, i / 94 + 1, i % 94 + 1);
        // Where EUC-JP-MS gives the code page 932 form, the tables hold the
        // JIS value (see tools/gen_kanji_tables.py).
        for (const JisCell& f : kJisCells) {
            if ((f.code_set == 3) != set.cs3) continue;
            int i = index_of(f.row, f.cell);
            // Must come before the assignment below: it looks at what the converter itself gave,
            // so a changed glibc mapping is reported instead of being hidden by the override.
            EXPECT_EQ(hex(want[i]), hex(f.eucjp_ms_value)) << "converter changed at " << describe(set, i);
            want[i] = f.module_value;
        }
        int differing = 0;
        std::string report;
        for (int i = 0; i < kSize; ++i) {
            if (set.table[i] == want[i]) continue;
            // Counts all differences but describes only the first ten, which keeps the report
            // short when a whole table is off.
            if (++differing <= 10) {
                report += "  " + describe(set, i) + ": table " + hex(set.table[i]) + ", iconv " + hex(want[i]) + "\n";
            }
        }
        // Not an ASSERT: after a mismatch in the first table the second is still compared and the
        // descriptor still closed.
        EXPECT_EQ(differing, 0) << "first differing cells:\n" << report;
    }
    iconv_close(cd);
}

// A range of rows, both ends included, with the characters in each of its rows, not in the range:
// {16, 46, 94} stands for 31 rows of 94.
struct RowCount {
    int first, last, count;
};
// Each list covers rows 1 to 94 without gap or overlap, so rows without characters are entered
// with 0.
const std::vector<RowCount> kRowCounts[] = {
    {{1, 1, 94}, {2, 2, 53}, {3, 3, 62}, {4, 4, 83}, {5, 5, 86}, {6, 6, 48}, {7, 7, 66}, {8, 8, 32},
     {9, 12, 0}, {13, 13, 83}, {14, 15, 0}, {16, 46, 94}, {47, 47, 51}, {48, 83, 94}, {84, 84, 6},
     {85, 94, 94}},
    {{1, 1, 0}, {2, 2, 21}, {3, 5, 0}, {6, 6, 21}, {7, 7, 26}, {8, 8, 0}, {9, 9, 27}, {10, 10, 86},
     {11, 11, 85}, {12, 15, 0}, {16, 76, 94}, {77, 77, 67}, {78, 82, 0}, {83, 83, 12}, {84, 94, 94}},
};
constexpr int kTotals[] = {7902, 7113};

TEST(KanjiTables, CharactersPerRow) {
    for (int s = 0; s < 2; ++s) {
        SCOPED_TRACE(kSets[s].name);
        int total = 0;
        for (const RowCount& rc : kRowCounts[s]) {
            for (int row = rc.first; row <= rc.last; ++row) {
                int n = 0;
                for (int cell = 1; cell <= 94; ++cell) n += kSets[s].table[index_of(row, cell)] != kNone;
                EXPECT_EQ(n, rc.count) << "row " << row;
                total += n;
            }
        }
        // The loop above cannot notice a row left out of the list; the total does, unless that row
        // is empty.
        EXPECT_EQ(total, kTotals[s]);
    }
}

TEST(KanjiTables, UserDefinedRowsArePrivateUseInOrder) {
    // Code set 3 goes on where code set 1 ends. Rows 85 to 94 are 940 cells, so the first runs
    // from 0xE000 to 0xE3AB and the second from 0xE3AC to 0xE757.
    const uint16_t first[] = {0xE000, 0xE3AC};
    for (int s = 0; s < 2; ++s) {
        for (int i = index_of(85, 1); i < kSize; ++i) {
            auto want = static_cast<uint16_t>(first[s] + (i - index_of(85, 1)));
            ASSERT_EQ(hex(kSets[s].table[i]), hex(want)) << kSets[s].name << " " << describe(kSets[s], i);
        }
    }
    EXPECT_EQ(_wuk_tbl_jisx0208_to_ucs2[kSize - 1], 0xE3AB);
    EXPECT_EQ(_wuk_tbl_jisx0212_to_ucs2[kSize - 1], 0xE757);
}

// A cell of 0 would also agree with the 0 that decode returns for an unusable answer, and a
// surrogate is half a pair, no character by itself.
TEST(KanjiTables, NoNulOrSurrogate) {
    for (const CodeSet& set : kSets)
        for (int i = 0; i < kSize; ++i)
            ASSERT_TRUE(set.table[i] != 0 && (set.table[i] < 0xD800 || set.table[i] > 0xDFFF))
                << set.name << " " << describe(set, i);
}

std::vector<uint16_t> seq(uint16_t first, int n) {
    std::vector<uint16_t> v;
    for (int i = 0; i < n; ++i) v.push_back(static_cast<uint16_t>(first + i));
    return v;
}
std::vector<uint16_t> cat(std::initializer_list<std::vector<uint16_t>> parts) {
    std::vector<uint16_t> v;
    for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
    return v;
}

// Vendor cells: consecutive cells from (row, cell) onward.
struct CellRun {
    const CodeSet& set;
    int row, cell;
    // Stated apart from the list, so that a value dropped from it or doubled fails the size check
    // instead of shifting the cells after it.
    size_t count;
    std::vector<uint16_t> values;
};

TEST(KanjiTables, VendorCells) {
    const CellRun runs[] = {
        // JIS X 0208 row 13: NEC special characters, Shift-JIS 0x8740-0x879E.
        {kSets[0], 13, 1, 94,
         cat({seq(0x2460, 20), seq(0x2160, 10),
              {kNone, 0x3349, 0x3314, 0x3322, 0x334D, 0x3318, 0x3327, 0x3303, 0x3336, 0x3351, 0x3357,
               0x330D, 0x3326, 0x3323, 0x332B, 0x334A, 0x333B, 0x339C, 0x339D, 0x339E, 0x338E, 0x338F,
               0x33C4, 0x33A1},
              std::vector<uint16_t>(8, kNone),
              {0x337B, 0x301D, 0x301F, 0x2116, 0x33CD, 0x2121, 0x32A4, 0x32A5, 0x32A6, 0x32A7, 0x32A8,
               0x3231, 0x3232, 0x3239, 0x337E, 0x337D, 0x337C, 0x2252, 0x2261, 0x222B, 0x222E, 0x2211,
               0x221A, 0x22A5, 0x2220, 0x221F, 0x22BF, 0x2235, 0x2229, 0x222A, kNone, kNone}})},
        // JIS X 0212 0x7373-0x747E: IBM extensions of code page 932.
        {kSets[1], 83, 83, 106,
         cat({seq(0x2170, 10), seq(0x2160, 10),
              {0xFF07, 0xFF02, 0x3231, 0x2116, 0x2121,
               0x70BB, 0x4EFC, 0x50F4, 0x51EC, 0x5307, 0x5324, 0xFA0E, 0x548A, 0x5759, 0xFA0F, 0xFA10,
               0x589E, 0x5BEC, 0x5CF5, 0x5D53, 0xFA11, 0x5FB7, 0x6085, 0x6120, 0x654E, 0x663B, 0x6665,
               0xFA12, 0xF929, 0x6801, 0xFA13, 0xFA14, 0x6A6B, 0x6AE2, 0x6DF8, 0x6DF2, 0x7028, 0xFA15,
               0xFA16, 0x7501, 0x7682, 0x769E, 0xFA17, 0x7930, 0xFA18, 0xFA19, 0xFA1A, 0xFA1B, 0x7AE7,
               0xFA1C, 0xFA1D, 0x7DA0, 0x7DD6, 0xFA1E, 0x8362, 0xFA1F, 0x85B0, 0xFA20, 0xFA21, 0x8807,
               0xFA22, 0x8B7F, 0x8CF4, 0x8D76, 0xFA23, 0xFA24, 0xFA25, 0x90DE, 0xFA26, 0x9115, 0xFA27,
               0xFA28, 0x9592, 0xF9DC, 0xFA29, 0x973B, 0x974D, 0x9751, 0xFA2A, 0xFA2B, 0xFA2C, 0x999E,
               0x9AD9, 0x9B72, 0xFA2D, 0x9ED1}})},
    };
    for (const CellRun& run : runs) {
        ASSERT_EQ(run.values.size(), run.count);
        // A run may cross into the next row. Row 83 cell 83 is position 7790; 106 cells from there
        // take the last 12 of row 83 and all of row 84, ending at 7895, just before the
        // user-defined rows.
        int start = index_of(run.row, run.cell);
        for (size_t k = 0; k < run.values.size(); ++k) {
            int i = start + static_cast<int>(k);
            EXPECT_EQ(hex(run.set.table[i]), hex(run.values[k])) << run.set.name << " " << describe(run.set, i);
        }
    }
}

TEST(KanjiTables, NamedCells) {
    struct Case {
        const CodeSet& set;
        unsigned euc;  // the two bytes after any 0x8F
        uint16_t want;
    };
    // The tables are not one-to-one: U+2116 is expected at both A2F1 and F4AC of code set 3.
    const Case cases[] = {
        {kSets[0], 0xA1C0, 0xFF3C}, {kSets[0], 0xA1C1, 0x301C}, {kSets[0], 0xA2CC, 0x00AC},
        {kSets[0], 0xADA1, 0x2460}, {kSets[0], 0xADBF, kNone},  {kSets[0], 0xF5A1, 0xE000},
        {kSets[0], 0xFEFE, 0xE3AB}, {kSets[1], 0xA1A1, kNone},  {kSets[1], 0xA2B7, 0xFF5E},
        {kSets[1], 0xA2C3, 0x00A6}, {kSets[1], 0xF3F3, 0x2170}, {kSets[1], 0xA2F1, 0x2116},
        {kSets[1], 0xF4AC, 0x2116}, {kSets[1], 0xF4FE, 0x9ED1}, {kSets[1], 0xF5A1, 0xE3AC},
        {kSets[1], 0xFEFE, 0xE757},
    };
    for (const Case& c : cases) {
        // For 0xADBF this gives row 0xAD - 0xA0 = 13 and cell 0xBF - 0xA0 = 31, position 1158.
        int i = index_of(static_cast<int>(c.euc >> 8) - 0xA0, static_cast<int>(c.euc & 0xFF) - 0xA0);
        EXPECT_EQ(hex(c.set.table[i]), hex(c.want)) << c.set.name << " " << describe(c.set, i);
    }
}

}  // namespace
