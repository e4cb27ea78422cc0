// Mend: __putbuf stored at bytes[count] for any count below 8, so a history
// whose count was negative (never cleared, or overwritten) was written in
// front of its bytes. A count outside 0-8 is now taken as an empty history:
// cleared first, then appended to.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/loaded_module.h"
#include "tests/support/test_support.h"

namespace {

TEST(HistoryCount, CountOutsideTheHistoryStartsItAfresh) {
    const auto put = fn<decltype(&__putbuf)>("__putbuf");
    const auto compare = fn<decltype(&__cmpbuf)>("__cmpbuf");
    for (int count : {-1, -3, -128, 9, 127}) {
        SCOPED_TRACE("count " + std::to_string(count));
        // The history at the start of a page behind an inaccessible page:
        // a store in front of bytes[] faults.
        GuardedStart page(sizeof(esc_buf));
        auto *history = reinterpret_cast<esc_buf *>(page.data());
        std::memset(history->bytes, 0x5A, sizeof history->bytes);
        history->count = static_cast<int8_t>(count);

        put(history, 0x1B);
        EXPECT_EQ(history->count, 1);
        EXPECT_EQ(hex(history->bytes, 8), "1B 00 00 00 00 00 00 00");

        // And it works as a history from there on.
        for (uint8_t b : {0x28, 0x42, 0x41}) put(history, b);
        const unsigned char seq[3] = {0x1B, 0x28, 0x42};
        EXPECT_EQ(compare(history, seq, 3), 0);
    }
}

}  // namespace
