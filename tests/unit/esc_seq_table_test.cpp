// The escape sequences the history searches, in search order.
#include "common/esc_history.h"

#include <gtest/gtest.h>

#include <string>

TEST(EscSeqTable, TwelveSequencesInSearchOrder) {
    const std::string expected[kEscSeqCount] = {
        "\x1b(B", "\x1b(I", "\x1b(J", "\x1b$@", "\x1b$B", "\x1b$(B",
        "\x1b$(D", "\x1b&@\x1b$B", "\x1b&@\x1b$(B", "\x1b$(O", "\x1b$(P", "\x1b$(Q",
    };
    for (int i = 0; i < kEscSeqCount; ++i) EXPECT_EQ(esc_seq_table[i], expected[i]) << "entry " << i + 1;
}
