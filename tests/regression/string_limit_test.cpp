// Mend: in string mode the limit on the process code held applied to each
// string that invalid EUC-JP bytes cut the text into, not to the input:
// 6,000,000 x 'a', FF, 6,000,000 x 'a' under FLAG_REPLACE_INVALID was
// converted as 12 M values where at most 8,388,608 are allowed. The limit
// is on the whole input.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/memory_stream.h"

namespace {

icv_convert_options string_options(int input, size_t limit) {
    icv_convert_options options;
    icv_convert_default_options(&options);
    options.input = input;
    options.flags = FLAG_REPLACE_INVALID;
    options.string_mode = 1;
    options.string_limit = limit;
    return options;
}

std::string as(char c, size_t n) { return std::string(n, c); }

// n process-code values 'a'.
std::string values_a(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += std::string("a\0\0\0", 4);
    return s;
}

TEST(StringLimit, TheDefaultLimitIsOnTheWholeInput) {
    const std::string input = as('a', 6000000) + "\xFF" + as('a', 6000000);
    const StreamResult r = convert_in_memory(input, string_options(ICV_CONVERT_EUCJP, 0));
    EXPECT_EQ(r.report.outcome, ICV_RESOURCE_ERROR);
    EXPECT_STREQ(r.report.error, "input too large for --string (more than 8388608 characters)");
    EXPECT_EQ(r.report.error_offset, 6000001u + (8388608u - 6000000u));
}

// A limit of 16 values, met and passed by text cut into strings by invalid
// bytes, and by process code. Invalid bytes and a cut character at the end
// build no value: they are handled at the limit too.
TEST(StringLimit, StringsBetweenInvalidBytesShareTheLimit) {
    constexpr size_t kLimit = 16 * 4;
    struct Case {
        int input;
        std::string in;
        int outcome;
        uint64_t offset;  // of the first value past the limit
    };
    const std::string ff = "\xFF";
    const Case cases[] = {
        {ICV_CONVERT_EUCJP, as('a', 16), ICV_CONVERTED, 0},
        {ICV_CONVERT_EUCJP, as('a', 17), ICV_RESOURCE_ERROR, 16},
        {ICV_CONVERT_EUCJP, as('a', 8) + ff + as('a', 8), ICV_CONVERTED, 0},
        {ICV_CONVERT_EUCJP, as('a', 8) + ff + as('a', 9), ICV_RESOURCE_ERROR, 17},
        {ICV_CONVERT_EUCJP, as('a', 5) + ff + as('a', 5) + ff + ff + as('a', 6), ICV_CONVERTED, 0},
        {ICV_CONVERT_EUCJP, as('a', 5) + ff + as('a', 5) + ff + ff + as('a', 7), ICV_RESOURCE_ERROR, 19},
        {ICV_CONVERT_EUCJP, as('a', 16) + ff, ICV_CONVERTED, 0},
        {ICV_CONVERT_EUCJP, as('a', 16) + "\xA4", ICV_CONVERTED, 0},
        {ICV_CONVERT_EUCJP, as('a', 16) + ff + "\xA4\xA2", ICV_RESOURCE_ERROR, 17},
        {ICV_CONVERT_EUCJP, ff + "\xA4\xA2" + as('a', 15) + ff, ICV_CONVERTED, 0},
        {ICV_CONVERT_EUCJP, ff + "\xA4\xA2" + as('a', 15) + ff + "b", ICV_RESOURCE_ERROR, 19},
        {ICV_CONVERT_WCHAR, values_a(16), ICV_CONVERTED, 0},
        {ICV_CONVERT_WCHAR, values_a(17), ICV_RESOURCE_ERROR, 64},
    };
    for (const Case &c : cases)
        for (size_t piece : {size_t{1}, size_t{3}, size_t{64}}) {
            SCOPED_TRACE(std::to_string(c.in.size()) + " bytes in reads of " + std::to_string(piece));
            const StreamResult r = convert_in_memory(c.in, string_options(c.input, kLimit), piece);
            EXPECT_EQ(r.report.outcome, c.outcome) << r.report.error;
            if (c.outcome != ICV_CONVERTED) {
                EXPECT_EQ(r.report.error_offset, c.offset);
            }
        }
}

}  // namespace
