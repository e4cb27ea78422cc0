// Every valid process-code value of every code set converts to its table
// cell, located from the value independently of the module's own indexing.
// ctest-labels: cpu_paths
#include <gtest/gtest.h>

#include <vector>

#include "module/code_set_tables.h"
#include "wuk-iconv/wuk_iconv.h"

namespace {

// Builds one long input of process-code values together with the UTF-16 unit expected for each,
// converts it in a single call and compares by position. The expected lists come from plain
// arithmetic and from row and cell numbers, and the tables are read with an index computed here.
// The number of U+FFFD expected must also equal the call's result.
struct Converted {
    std::vector<uint16_t> units;
    size_t result;
};

Converted convert(const std::vector<uint32_t> &values) {
    icv_state *cd = _icv_open();
    std::vector<uint16_t> out(values.size());
    char *in = const_cast<char *>(reinterpret_cast<const char *>(values.data()));
    size_t inleft = values.size() * 4;
    char *o = reinterpret_cast<char *>(out.data());
    // Room for exactly one unit per value: with both remainders required to be zero, nothing
    // extra, such as a byte order mark, can have been written.
    size_t outleft = out.size() * 2;
    const size_t result = _icv_iconv(cd, &in, &inleft, &o, &outleft);
    EXPECT_EQ(inleft, 0u);
    EXPECT_EQ(outleft, 0u);
    _icv_close(cd);
    return {out, result};
}

// rows and cells as JIS numbers 1-94; fields as the process code holds them
uint32_t kanji_value(uint32_t tag, int row, int cell) { return tag | uint32_t(row + 0x20) << 7 | uint32_t(cell + 0x20); }

TEST(EveryValue, EachCodeSetGivesItsTable) {
    std::vector<uint32_t> values;
    std::vector<uint16_t> expected;
    for (uint32_t b = 0; b < 0x80; ++b) {
        values.push_back(b);
        expected.push_back(static_cast<uint16_t>(b));
    }
    for (uint32_t b = 0x80; b <= 0xFF; ++b) {
        values.push_back(b);
        expected.push_back(static_cast<uint16_t>(b));
    }
    // 0x21 gives U+FF61 and 0x5F gives U+FF9F; 0x60 to 0x7E expect U+FFFD.
    for (uint32_t low = 0x21; low <= 0x7E; ++low) {
        values.push_back(0x10000000 | low);
        expected.push_back(low <= 0x5F ? static_cast<uint16_t>(0xFF61 + low - 0x21) : 0xFFFD);
    }
    for (int row = 1; row <= 94; ++row)
        for (int cell = 1; cell <= 94; ++cell) {
            // Row 16, cell 1 is index 15 * 94 = 1410, and its code set 3 value is 0x30001821.
            const size_t index = size_t(row - 1) * 94 + size_t(cell - 1);
            values.push_back(kanji_value(0x30000000, row, cell));
            expected.push_back(_wuk_tbl_jisx0208_to_ucs2[index]);
            values.push_back(kanji_value(0x20000000, row, cell));
            expected.push_back(_wuk_tbl_jisx0212_to_ucs2[index]);
        }
    const Converted got = convert(values);
    size_t unmapped = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        ASSERT_EQ(got.units[i], expected[i]) << "value 0x" << std::hex << values[i];
        unmapped += expected[i] == 0xFFFD;
    }
    EXPECT_EQ(got.result, unmapped);  // every U+FFFD written is counted
}

}  // namespace
