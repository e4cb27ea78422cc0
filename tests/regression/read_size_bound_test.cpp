// Mend: with a read_size near SIZE_MAX the text buffer, read_size and the
// bytes a read may carry to the next, wrapped to a few bytes, and the read
// callback was then offered read_size bytes of it. A larger read_size is
// taken as ICV_CONVERT_READ_MAX.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/support/memory_stream.h"

namespace {

StreamResult convert_offering(MemoryFeed &feed, int input, int string_mode, size_t read_size) {
    icv_convert_options options;
    icv_convert_default_options(&options);
    options.input = input;
    options.string_mode = string_mode;
    options.read_size = read_size;
    return convert_feed(feed, options);
}

TEST(ReadSizeBound, HugeReadSizesAreHeldToTheMaximum) {
    std::string text;
    for (int i = 0; i < 40; ++i) text += "ab\xA4\xA2\x8E\xB6\x8F\xB0\xA1";
    const std::string process_code = std::string("a\0\0\0\x22\x24\0\x30", 8);
    const size_t sizes[] = {SIZE_MAX, SIZE_MAX - 7, SIZE_MAX - 8, SIZE_MAX / 2 + 1, ICV_CONVERT_READ_MAX + size_t{1}};
    for (const int input : {ICV_CONVERT_EUCJP, ICV_CONVERT_WCHAR})
        for (const int string_mode : {0, 1}) {
            const std::string &in = input == ICV_CONVERT_EUCJP ? text : process_code;
            MemoryFeed whole{.input = in};
            const StreamResult expected = convert_offering(whole, input, string_mode, 0);
            ASSERT_EQ(expected.report.outcome, ICV_CONVERTED) << expected.report.error;
            for (const size_t read_size : sizes) {
                SCOPED_TRACE("input form " + std::to_string(input) + ", string mode " + std::to_string(string_mode) +
                             ", read size " + std::to_string(read_size));
                MemoryFeed feed{.input = in};
                const StreamResult r = convert_offering(feed, input, string_mode, read_size);
                EXPECT_EQ(r.report.outcome, ICV_CONVERTED) << r.report.error;
                EXPECT_LE(feed.most_offered, size_t{ICV_CONVERT_READ_MAX});
                EXPECT_EQ(r.out, expected.out);
            }
        }
}

}  // namespace
