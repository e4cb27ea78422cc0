// The one-shot string conversion on its private descriptor.
// ctest-labels: cpu_paths
#include <gtest/gtest.h>

#include <cerrno>

#include "tests/support/loaded_module.h"
#include "tests/support/test_support.h"

namespace {

// One call on a whole string. The lengths are passed by pointer and come back as what is left, so
// inleft and the size of expected describe the state after the call.
struct StringCase {
    const char *name;
    int flags;
    Bytes input;
    size_t room;
    size_t result;   // ICV_FAILED on failure
    // Compared only when result is ICV_FAILED; successful rows do not check errno.
    int error;
    size_t inleft;   // input length left afterwards
    Bytes expected;  // bytes written
};

// Twelve bytes. Stopping at the NUL leaves 8, because the NUL itself is not consumed.
const Bytes kANulB = units({0x41, 0x00, 0x42});

// A successful result counts replacements: one illegal four-byte value gives 4, one per byte, but
// a two-byte tail gives 1. With room 5, A and B take four bytes and C needs two, so the call fails
// with C's 4 input bytes left.
const StringCase kCases[] = {
    {"stops at NUL", 0, kANulB, 16, 0, 0, 8, {0x41, 0x00}},
    {"keeps NUL", FLAG_KEEP_NUL, kANulB, 16, 0, 0, 0, {0x41, 0, 0, 0, 0x42, 0}},
    {"leading NUL", 0, units({0x00, 0x41}), 16, 0, 0, 8, {}},
    {"stops at NUL under the replacement flag", FLAG_REPLACE_INVALID, kANulB, 16, 0, 0, 8, {0x41, 0x00}},
    {"stops at NUL with unexamined bits set", 0, units({0x41, 0x80000000, 0x42}), 16, 0, 0, 8, {0x41, 0x00}},
    {"other flags masked off", FLAG_NON_IDENTICAL_REPLACE_HEX | FLAG_ILLEGAL_DISCARD, units({0x300014A1}), 16, 1, 0,
     0, {0xFD, 0xFF}},
    {"illegal fails", 0, units({0x41, 0x30000021}), 16, ICV_FAILED, EILSEQ, 4, {0x41, 0x00}},
    {"illegal replaced per byte", FLAG_REPLACE_INVALID, units({0x30000021}), 16, 4, 0, 0,
     {0xFD, 0xFF, 0xFD, 0xFF, 0xFD, 0xFF, 0xFD, 0xFF}},
    {"output too small", 0, units({0x41, 0x42, 0x43}), 5, ICV_FAILED, E2BIG, 4, {0x41, 0x00, 0x42, 0x00}},
    {"trailing fragment", 0, concat({units({0x41}), {0x42, 0x00}}), 16, ICV_FAILED, EINVAL, 2, {0x41, 0x00}},
    {"trailing fragment replaced", FLAG_REPLACE_INVALID, concat({units({0x41}), {0x42, 0x00}}), 16, 1, 0, 0,
     {0x41, 0x00, 0xFD, 0xFF}},
    {"empty input", 0, {}, 4, 0, 0, 0, {}},
};

TEST(StringConversion, Cases) {
    for (const StringCase &c : kCases) {
        SCOPED_TRACE(c.name);
        GuardedBuffer in(c.input);
        GuardedBuffer out(c.room);
        size_t inlen = c.input.size();
        size_t outlen = c.room;
        errno = 0;
        // No descriptor is passed in; behaviour comes from the flags argument alone.
        EXPECT_EQ(loaded_module().iconvstr(in.chars(), &inlen, out.chars(), &outlen, c.flags), c.result);
        if (c.result == ICV_FAILED) {
            EXPECT_EQ(errno, c.error);
        }
        EXPECT_EQ(inlen, c.inleft);
        // Checked on failure too: what was converted before the error stays written and is
        // deducted from the room.
        EXPECT_EQ(outlen, c.room - c.expected.size());
        EXPECT_EQ(hex(out.bytes(c.expected.size())), hex(c.expected));
    }
}

}  // namespace
