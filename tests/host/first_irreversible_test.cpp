// The report's first irreversible offset: the stream offset of the first
// character the module's count takes (an unmapped cell, or input replaced),
// under every way a run reaches the module: streaming calls, the forms of
// a text's unmapped cells, the policy for faults in the text, string mode,
// and several workers, where the first piece with a count gives it.
#include <gtest/gtest.h>

#include <string>

#include "wuk-iconv/icv_convert.h"
#include "tests/support/memory_stream.h"
#include "wuk-iconv/wuk_iconv.h"

namespace {

using namespace std::string_literals;

// Process code of the values given, 4 bytes each, least significant first.
std::string values(std::initializer_list<uint32_t> vs) {
    std::string s;
    for (uint32_t v : vs)
        for (int i = 0; i < 4; ++i) s += static_cast<char>(v >> (8 * i));
    return s;
}

struct OffsetCase {
    const char *what;
    int input;
    std::string data;
    uint32_t flags;
    bool string_mode;
    uint64_t irreversible;
    uint64_t offset;  // 0 where nothing is counted
};

const std::string kLong(70000, 'a');  // beyond the first call of a small unit buffer

const OffsetCase kCases[] = {
    {"clean text", ICV_CONVERT_EUCJP, "abc\xA4\xA2", 0, false, 0, 0},
    {"unmapped cell", ICV_CONVERT_EUCJP, "ab\xA4\xA2\xA9\xA1x\xA9\xA1", 0, false, 2, 4},
    {"unmapped katakana cell", ICV_CONVERT_EUCJP, "a\x8E\xE0", 0, false, 1, 1},
    {"unmapped, discarded", ICV_CONVERT_EUCJP, "abc\xA9\xA1", FLAG_NON_IDENTICAL_DISCARD, false, 1, 3},
    {"unmapped, its forms", ICV_CONVERT_EUCJP, "xyz\xA4\xA2\xA9\xA1", FLAG_NON_IDENTICAL_REPLACE_HEX, false, 1, 5},
    {"invalid byte replaced", ICV_CONVERT_EUCJP, "ab\xFF" "c\xA9\xA1", FLAG_REPLACE_INVALID, false, 2, 2},
    {"invalid byte as hex form, not counted", ICV_CONVERT_EUCJP, "a\xFF" "b\xA9\xA1", FLAG_ILLEGAL_REPLACE_HEX, false,
     1, 3},
    {"invalid byte discarded, not counted", ICV_CONVERT_EUCJP, "\xFF\xFF\xA9\xA1", FLAG_ILLEGAL_DISCARD, false, 1, 2},
    {"incomplete tail replaced", ICV_CONVERT_EUCJP, "abc\x8F\xB0", FLAG_REPLACE_INVALID, false, 1, 3},
    {"far into the input", ICV_CONVERT_EUCJP, kLong + "\xA9\xA1" + kLong + "\xA9\xA1", 0, false, 2, 70000},
    {"string mode", ICV_CONVERT_EUCJP, "abcde\xA9\xA1", 0, true, 1, 5},
    {"string mode, invalid byte replaced", ICV_CONVERT_EUCJP, "ab\xA9\xA1\xFF", FLAG_REPLACE_INVALID, true, 2, 2},
    {"string mode, far", ICV_CONVERT_EUCJP, kLong + "\xA9\xA1", 0, true, 1, 70000},
    {"process code: illegal value replaced", ICV_CONVERT_WCHAR, values({0x41, 0x42, 0x30001FFF, 0x41}),
     FLAG_REPLACE_INVALID, false, 4, 8},
    {"process code: partial value replaced", ICV_CONVERT_WCHAR, values({0x41, 0x42}) + "\x44\x00"s,
     FLAG_REPLACE_INVALID, false, 1, 8},
    {"process code: clean", ICV_CONVERT_WCHAR, values({0x41, 0x30002422}), 0, false, 0, 0},
};

TEST(FirstIrreversible, OffsetOfTheFirstCounted) {
    for (const OffsetCase &c : kCases) {
        // Reads and blocks of every size, one worker and several.
        for (size_t piece : {size_t{1}, size_t{7}, SIZE_MAX}) {
            for (size_t parallel_piece : {size_t{0}, size_t{5}, size_t{40000}}) {
                if (c.string_mode && parallel_piece != 0) continue;
                SCOPED_TRACE(std::string(c.what) + ", reads of " + std::to_string(piece) + ", pieces of " +
                             std::to_string(parallel_piece));
                icv_convert_options o;
                icv_convert_default_options(&o);
                o.input = c.input;
                o.flags = c.flags;
                o.string_mode = c.string_mode;
                o.unit_size = 64;
                if (parallel_piece != 0) o.jobs = 3;
                const StreamResult r = convert_in_memory(c.data, o, piece, parallel_piece);
                ASSERT_EQ(r.report.outcome, ICV_CONVERTED) << r.report.error;
                EXPECT_EQ(r.report.irreversible, c.irreversible);
                EXPECT_EQ(r.report.first_irreversible_offset, c.offset);
            }
        }
    }
}

}  // namespace
