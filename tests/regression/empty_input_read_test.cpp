// Mend: a process-code reader called directly with no input byte left,
// FLAG_REPLACE_INVALID and a non-identical hex behaviour wrote the
// replacement as the hex form of the byte before the input pointer, a byte
// that is not the caller's: with the input at the start of a page behind
// an inaccessible page, the call faulted. There nothing happens now. Under
// every other behaviour the empty tail is replaced as any incomplete tail
// is: nothing consumed, one replacement written (or, under a non-identical
// behaviour, counted and handed to that policy), result 0. (The conversion
// loop never calls a reader so; both readers are exported.)
#include <gtest/gtest.h>

#include <cerrno>

#include "tests/support/loaded_module.h"
#include "tests/support/test_support.h"

namespace {

using ReaderFn = decltype(&__read_eucwchar);

struct EmptyCase {
    int flags;
    size_t room;  // output bytes
    int result;
    int error;            // when the result is -1
    const char *written;  // output bytes, in hex
    int count;            // non_identical_count after the call
};

constexpr int kReplace = FLAG_REPLACE_INVALID;

const EmptyCase kCases[] = {
    // The hex form would be of the byte before the input: nothing happens.
    {kReplace | FLAG_NON_IDENTICAL_REPLACE_HEX, 64, 0, 0, "", 0},
    // One U+FFFD, counted.
    {kReplace, 64, 0, 0, "FD FF", 1},
    {kReplace | FLAG_ILLEGAL_REPLACE_HEX, 64, 0, 0, "FD FF", 1},
    {kReplace | FLAG_ILLEGAL_DISCARD, 64, 0, 0, "FD FF", 1},
    {kReplace, 2, 0, 0, "FD FF", 1},
    // No room for it: E2BIG, nothing committed (the writer counts nothing
    // it could not write).
    {kReplace, 1, -1, E2BIG, "", 0},
    // Handed to the non-identical policy, which counts it and writes nothing.
    {kReplace | FLAG_NON_IDENTICAL_DISCARD, 64, 0, 0, "", 1},
    {kReplace | FLAG_NON_IDENTICAL_DISCARD | FLAG_NON_IDENTICAL_REPLACE_HEX, 64, 0, 0, "", 1},
    {kReplace | FLAG_NON_IDENTICAL_TRANSLITERATE, 64, 0, 0, "", 1},
    // Without the replacement flag an empty tail is incomplete input.
    {FLAG_NON_IDENTICAL_REPLACE_HEX, 64, -1, EINVAL, "", 0},
    {0, 64, -1, EINVAL, "", 0},
};

TEST(EmptyInputRead, ReplacesTheEmptyTailWithoutReadingBeforeTheInput) {
    for (const char *name : {"__read_eucwchar", "__read_pckwchar"}) {
        const ReaderFn read = fn<ReaderFn>(name);
        for (const EmptyCase &c : kCases) {
            SCOPED_TRACE(std::string(name) + ", flags " + std::to_string(c.flags) + ", room " + std::to_string(c.room));
            GuardedStart input(4);
            GuardedBuffer output(c.room);
            Descriptor d(c.flags);
            const unsigned char *in = input.data();
            size_t inleft = 0;
            unsigned char *out = output.data();
            size_t outleft = output.size();
            uint16_t code = 0xBEEF;
            errno = 0;
            EXPECT_EQ(read(&code, &in, &inleft, &out, &outleft, d.cd), c.result);
            if (c.result == -1) {
                EXPECT_EQ(errno, c.error);
            }
            EXPECT_EQ(in, input.data());
            EXPECT_EQ(inleft, 0u);
            const size_t written = static_cast<size_t>(out - output.data());
            EXPECT_EQ(hex(output.data(), written), c.written);
            EXPECT_EQ(outleft, output.size() - written);
            EXPECT_EQ(code, 0xBEEF);
            EXPECT_EQ(d->non_identical_count, c.count);
        }
    }
}

}  // namespace
