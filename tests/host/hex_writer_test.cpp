// The hex replacement writers of every target, through the loaded module:
// the form's bytes, the prefix chosen by hex_flags, and all-or-nothing
// output at every room that matters.
#include <gtest/gtest.h>

#include <cerrno>

#include "tests/support/loaded_module.h"
#include "tests/support/test_support.h"
#include "tests/support/writer_check.h"

namespace {

using HexWriter = decltype(&__replace_hex);

// One writer call and its outcome. The room is both the size of the buffer and the count handed to
// the writer. An empty expected can stand for failure because each case that succeeds writes at
// least six bytes.
struct HexCase {
    const char *writer;
    int byte;
    int hex_flags;
    int32_t shift_state;
    size_t room;
    Bytes expected;  // empty: fails with E2BIG
};

// The text IL--A4 as six little-endian 16-bit units, 12 bytes in all, which is why a room of 11
// must fail.
const Bytes kUnicodeA4 = {0x49, 0, 0x4C, 0, 0x2D, 0, 0x2D, 0, 0x41, 0, 0x34, 0};

// Flags 0x01, 0x02 and 0x11 give the prefix NI while 0x00 and 0x10 give IL, so the low bits decide
// and 0x10 alone changes nothing. A byte argument of 0x1A4 prints as A4, since just its low eight
// bits count. The ISO-2022-JP writer puts 1B 28 4A first when shift_state is not 0, so six bytes
// of text then need a room of 9, and 8 fails.
const HexCase kCases[] = {
    {"__replace_hex_utf32", 0xA4, 0x00, 0, 12, kUnicodeA4},
    {"__replace_hex", 0xA4, 0x00, 0, 12, kUnicodeA4},
    {"__replace_hex_utf32", 0xA4, 0x01, 0, 12, {0x4E, 0, 0x49, 0, 0x2D, 0, 0x2D, 0, 0x41, 0, 0x34, 0}},
    {"__replace_hex_utf32", 0xA4, 0x11, 0, 12, {0x4E, 0, 0x49, 0, 0x2D, 0, 0x2D, 0, 0x41, 0, 0x34, 0}},
    {"__replace_hex_utf32", 0xA4, 0x02, 0, 12, {0x4E, 0, 0x49, 0, 0x2D, 0, 0x2D, 0, 0x41, 0, 0x34, 0}},
    {"__replace_hex_utf32", 0xA4, 0x10, 0, 12, kUnicodeA4},
    {"__replace_hex_utf32", 0x00, 0x00, 0, 12, {0x49, 0, 0x4C, 0, 0x2D, 0, 0x2D, 0, 0x30, 0, 0x30, 0}},
    {"__replace_hex_utf32", 0xFF, 0x00, 0, 12, {0x49, 0, 0x4C, 0, 0x2D, 0, 0x2D, 0, 0x46, 0, 0x46, 0}},
    {"__replace_hex_utf32", 0x0A, 0x00, 0, 12, {0x49, 0, 0x4C, 0, 0x2D, 0, 0x2D, 0, 0x30, 0, 0x41, 0}},
    {"__replace_hex_utf32", 0x1A4, 0x00, 0, 12, kUnicodeA4},
    {"__replace_hex", 0x1A4, 0x00, 0, 12, kUnicodeA4},
    {"__replace_hex_utf32", 0xA4, 0x00, 0, 11, {}},
    {"__replace_hex_utf32", 0xA4, 0x00, 0, 0, {}},
    {"__replace_hex_ascii", 0xA4, 0x00, 0, 6, {0x49, 0x4C, 0x2D, 0x2D, 0x41, 0x34}},
    {"__replace_hex_ascii", 0x5B, 0x01, 0, 6, {0x4E, 0x49, 0x2D, 0x2D, 0x35, 0x42}},
    {"__replace_hex_ascii", 0xA4, 0x00, 0, 5, {}},
    {"__replace_hex_iso2022jp", 0xA4, 0x00, 0, 6, {0x49, 0x4C, 0x2D, 0x2D, 0x41, 0x34}},
    {"__replace_hex_iso2022jp", 0xA4, 0x00, 1, 9, {0x1B, 0x28, 0x4A, 0x49, 0x4C, 0x2D, 0x2D, 0x41, 0x34}},
    {"__replace_hex_iso2022jp", 0xA4, 0x01, 2, 9, {0x1B, 0x28, 0x4A, 0x4E, 0x49, 0x2D, 0x2D, 0x41, 0x34}},
    {"__replace_hex_iso2022jp", 0xA4, 0x00, 1, 8, {}},
    {"__replace_hex_iso2022jp", 0xA4, 0x00, 1, 2, {}},
    {"__replace_hex_wchar", 0xA4, 0x00, 0, 24, units({0x49, 0x4C, 0x2D, 0x2D, 0x41, 0x34})},
    {"__replace_hex_wchar", 0xA4, 0x00, 0, 23, {}},
};

TEST(HexWriters, FormsAndRoom) {
    for (const HexCase &c : kCases) {
        SCOPED_TRACE(std::string(c.writer) + " byte " + std::to_string(c.byte) + " flags " +
                     std::to_string(c.hex_flags) + " room " + std::to_string(c.room));
        const HexWriter write = fn<HexWriter>(c.writer);
        Descriptor d;
        d->shift_state = c.shift_state;
        GuardedBuffer out(c.room);
        const unsigned char input[1] = {0};
        // The pointer stands one past the byte, as it would after that byte was consumed, and must
        // come back unmoved.
        const unsigned char *in = input + 1;
        unsigned char *p = out.data();
        size_t left = c.room;
        errno = 0;
        const int result = write(c.byte, &in, &p, &left, d.cd, c.hex_flags);
        EXPECT_EQ(in, input + 1);
        // The state must survive even when the three-byte sequence went out.
        EXPECT_EQ(d->shift_state, c.shift_state);
        // Writing a form does not raise the counter; the policy functions do that themselves.
        EXPECT_EQ(d->non_identical_count, 0);
        expect_written(result, out, p, left, c.room, c.expected, c.expected.empty());
    }
}

// With shift_state left at 1 by the first call, the second has to write the three-byte sequence
// again.
TEST(HexWriters, DesignationIsWrittenOnEveryCall) {
    const HexWriter write = fn<HexWriter>("__replace_hex_iso2022jp");
    Descriptor d;
    d->shift_state = 1;
    // Room for exactly two forms of 3 + 6 bytes.
    unsigned char buf[18];
    unsigned char *p = buf;
    size_t left = sizeof buf;
    // The null input pointer requires the writer to work from its byte argument alone.
    ASSERT_EQ(write(0x41, nullptr, &p, &left, d.cd, 0), 0);
    ASSERT_EQ(write(0x42, nullptr, &p, &left, d.cd, 0), 0);
    EXPECT_EQ(hex(buf, sizeof buf), "1B 28 4A 49 4C 2D 2D 34 31 1B 28 4A 49 4C 2D 2D 34 32");
    EXPECT_EQ(d->shift_state, 1);
}

}  // namespace
