// Mend: with a read_size near SIZE_MAX the text buffer, read_size and the
// bytes a read may carry to the next, wrapped to a few bytes, and the read
// callback was then offered read_size bytes of it. A larger read_size is
// taken as ICV_CONVERT_READ_MAX.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "memory_stream.h"

namespace {

// The input in reads of whatever size is offered, every byte of it written,
// and the largest size offered.
struct Feed {
    std::string input;
    size_t pos = 0;
    size_t most_offered = 0;
    std::string out;
};

icv_convert_report convert_offering(Feed &feed, int input, int string_mode, size_t read_size) {
    icv_convert_options options;
    icv_convert_default_options(&options);
    options.input = input;
    options.string_mode = string_mode;
    options.read_size = read_size;
    const icv_read_fn read = [](void *context, unsigned char *buffer, size_t size) -> ssize_t {
        Feed &f = *static_cast<Feed *>(context);
        f.most_offered = std::max(f.most_offered, size);
        const size_t n = std::min(size, f.input.size() - f.pos);
        std::memcpy(buffer, f.input.data() + f.pos, n);
        f.pos += n;
        return static_cast<ssize_t>(n);
    };
    const icv_write_fn write = [](void *context, const unsigned char *data, size_t size) {
        static_cast<Feed *>(context)->out.append(reinterpret_cast<const char *>(data), size);
        return 0;
    };
    icv_convert_report report;
    icv_convert_stream(&loaded_module(), &options, read, write, &feed, &report);
    return report;
}

TEST(ReadSizeBound, HugeReadSizesAreHeldToTheMaximum) {
    std::string text;
    for (int i = 0; i < 40; ++i) text += "ab\xA4\xA2\x8E\xB6\x8F\xB0\xA1";
    const std::string process_code = std::string("a\0\0\0\x22\x24\0\x30", 8);
    const size_t sizes[] = {SIZE_MAX, SIZE_MAX - 7, SIZE_MAX - 8, SIZE_MAX / 2 + 1, ICV_CONVERT_READ_MAX + size_t{1}};
    for (const int input : {ICV_CONVERT_EUCJP, ICV_CONVERT_WCHAR})
        for (const int string_mode : {0, 1}) {
            Feed expected{input == ICV_CONVERT_EUCJP ? text : process_code, 0, 0, {}};
            ASSERT_EQ(convert_offering(expected, input, string_mode, 0).outcome, ICV_CONVERTED);
            for (const size_t read_size : sizes) {
                SCOPED_TRACE("input form " + std::to_string(input) + ", string mode " + std::to_string(string_mode) +
                             ", read size " + std::to_string(read_size));
                Feed feed{expected.input, 0, 0, {}};
                const icv_convert_report report = convert_offering(feed, input, string_mode, read_size);
                EXPECT_EQ(report.outcome, ICV_CONVERTED) << report.error;
                EXPECT_LE(feed.most_offered, size_t{ICV_CONVERT_READ_MAX});
                EXPECT_EQ(feed.out, expected.out);
            }
        }
}

}  // namespace
