// A pending byte-order mark is written with the first character that has
// output. When that character's output is several UTF-16 writes (hex forms,
// four replacements) and a later write does not fit, the call fails with
// E2BIG and commits nothing, yet the mark no longer counts as pending: the
// retry with more room converts without it. Found by iconv_fuzzer.
#include <gtest/gtest.h>

#include <cerrno>

#include "tests/support/loaded_module.h"
#include "tests/support/test_support.h"

namespace {

struct Piece {
    size_t result;
    int error;
    Bytes written;
};

Piece convert(icv_state *cd, const Bytes &input, size_t room) {
    GuardedBuffer in(input);
    GuardedBuffer out(room);
    char *in_cursor = in.chars();
    char *out_cursor = out.chars();
    size_t in_left = input.size(), out_left = room;
    errno = 0;
    const size_t result = loaded_module().iconv(cd, &in_cursor, &in_left, &out_cursor, &out_left);
    return {result, errno, out.bytes(room - out_left)};
}

struct RetryCase {
    const char *name;
    int flags;
    Bytes input;
};

const RetryCase kCases[] = {
    {"illegal value as hex forms", FLAG_ILLEGAL_REPLACE_HEX, units({0x00004000})},
    {"illegal value replaced per byte", FLAG_REPLACE_INVALID, units({0x00004000})},
    {"unmapped character as hex forms", FLAG_NON_IDENTICAL_REPLACE_HEX, units({0x300014A1})},
};

TEST(MarkPendingRetry, RetryAfterE2bigKeepsTheMark) {
    for (const RetryCase &c : kCases) {
        Descriptor whole(c.flags);
        whole->bom_written = 0;
        const Piece one = convert(whole.cd, c.input, 256);
        ASSERT_NE(one.result, ICV_FAILED) << c.name;
        ASSERT_GE(one.written.size(), 4u) << c.name;
        ASSERT_EQ(one.written[0], 0xFF) << c.name;
        ASSERT_EQ(one.written[1], 0xFE) << c.name;

        // Every room that holds the mark and the first write but not all.
        for (size_t room = 4; room < one.written.size(); ++room) {
            SCOPED_TRACE(std::string(c.name) + ", first room " + std::to_string(room));
            Descriptor pieces(c.flags);
            pieces->bom_written = 0;
            const Piece first = convert(pieces.cd, c.input, room);
            ASSERT_EQ(first.result, ICV_FAILED);
            ASSERT_EQ(first.error, E2BIG);
            ASSERT_TRUE(first.written.empty());
            const Piece retry = convert(pieces.cd, c.input, 256);
            EXPECT_EQ(hex(retry.written), hex(one.written));
        }
    }
}

// The same through a hex writer with escape history: the replayed forms
// write the mark, the byte's own form does not fit.
TEST(MarkPendingRetry, HexWriterThatFailsKeepsTheMark) {
    const auto put = fn<decltype(&__putbuf)>("__putbuf");
    const auto clear = fn<decltype(&__clearbuf)>("__clearbuf");
    const auto write = fn<decltype(&__replace_hex_utf32)>("__replace_hex_utf32");
    esc_buf history;
    clear(&history);
    for (uint8_t b : {0x1B, 0x28, 0x42, 0x41}) put(&history, b);  // ESC ( B, then 'A'

    Descriptor cd;
    cd->esc_history = &history;
    cd->bom_written = 0;
    const unsigned char input[1] = {0x41};
    const unsigned char *in = input + 1;

    GuardedBuffer small(20);  // mark and the first form, not all four forms
    unsigned char *out = small.data();
    size_t left = small.size();
    ASSERT_EQ(write(0x41, &in, &out, &left, cd.cd, 0), -1);
    ASSERT_EQ(out, small.data());

    GuardedBuffer ample(64);
    out = ample.data();
    left = ample.size();
    ASSERT_EQ(write(0x41, &in, &out, &left, cd.cd, 0), 0);
    ASSERT_EQ(ample.size() - left, 2u + 4 * 12);
    EXPECT_EQ(ample.data()[0], 0xFF);
    EXPECT_EQ(ample.data()[1], 0xFE);
}

}  // namespace
