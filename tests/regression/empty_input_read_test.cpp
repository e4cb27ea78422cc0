// Mend: a process-code reader called directly with no input byte left and
// FLAG_REPLACE_INVALID replaced "the incomplete tail", and under a
// non-identical hex behaviour took the byte before the input pointer as
// the replaced one: with the input at the start of a page behind an
// inaccessible page, the call faulted. With no byte there is nothing to
// replace: the reader returns 0 and changes nothing. (The conversion loop
// never calls a reader so; both readers are exported.)
#include <gtest/gtest.h>

#include <cerrno>

#include "loaded_module.h"
#include "test_support.h"

namespace {

using ReaderFn = decltype(&__read_eucwchar);

struct EmptyCase {
    int flags;
    int result;
    int error;  // when the result is -1
};

const EmptyCase kCases[] = {
    {FLAG_REPLACE_INVALID | FLAG_NON_IDENTICAL_REPLACE_HEX, 0, 0},
    {FLAG_REPLACE_INVALID | FLAG_NON_IDENTICAL_DISCARD, 0, 0},
    {FLAG_REPLACE_INVALID | FLAG_NON_IDENTICAL_TRANSLITERATE, 0, 0},
    {FLAG_REPLACE_INVALID, 0, 0},
    {FLAG_NON_IDENTICAL_REPLACE_HEX, -1, EINVAL},
    {0, -1, EINVAL},
};

TEST(EmptyInputRead, ReadsNothingBeforeTheInputPointer) {
    for (const char *name : {"__read_eucwchar", "__read_pckwchar"}) {
        const ReaderFn read = fn<ReaderFn>(name);
        for (const EmptyCase &c : kCases) {
            SCOPED_TRACE(std::string(name) + ", flags " + std::to_string(c.flags));
            GuardedStart input(4);
            GuardedBuffer output(64);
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
            EXPECT_EQ(out, output.data());
            EXPECT_EQ(outleft, output.size());
            EXPECT_EQ(code, 0xBEEF);
            EXPECT_EQ(d->non_identical_count, 0);
        }
    }
}

}  // namespace
