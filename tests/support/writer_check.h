// The all-or-nothing contract of every writer: on -1, errno E2BIG and the
// caller's output cursors as they were; on success, exactly the expected
// bytes committed.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>

#include "tests/support/test_support.h"

// expected empty means the call must fail for lack of room.
inline void expect_written(int result, const GuardedBuffer &out, const unsigned char *p, size_t left, size_t room,
                           const Bytes &expected, bool expect_failure) {
    if (expect_failure) {
        EXPECT_EQ(result, -1);
        EXPECT_EQ(errno, E2BIG);
        EXPECT_EQ(p, out.data());
        EXPECT_EQ(left, room);
        return;
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(hex(out.bytes(static_cast<size_t>(p - out.data()))), hex(expected));
    EXPECT_EQ(left, room - expected.size());
}
