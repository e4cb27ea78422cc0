// The invalid-character replacement writers of every target: what each
// writes for the replacement character and when each counts it.
#include <gtest/gtest.h>

#include <cerrno>

#include "tests/support/loaded_module.h"
#include "tests/support/test_support.h"
#include "tests/support/writer_check.h"

namespace {

// One call of a writer and what must hold afterwards. The writer gets a fresh descriptor set up
// from flags, replacement and shift_state, and an output buffer of exactly room bytes.
struct ReplaceCase {
    const char *writer;
    uint32_t flags;
    uint32_t replacement;
    // Serves as both input and expectation: the test sets it before the call and requires the same
    // value after it, even in rows where an escape sequence is written.
    int32_t shift_state;
    size_t room;
    int result;
    Bytes expected;
    // Compared with the descriptor's count directly, which works because each row opens its own
    // descriptor and the count starts at zero.
    int count_rise;
};

// Failure and counting are separate: U+FFFD with room 1 fails uncounted, while the hex form with
// room 11 fails and is still counted. That form is NI--41 in six two-byte units, hence 12 bytes.
// For the byte writer 0x12345678 loses its top byte and gives 34 56 78.
const ReplaceCase kCases[] = {
    // Unicode member: counted through the writer or through the policy.
    {"__replace_invalid_utf32", 0, 0xFFFD, 0, 2, 0, {0xFD, 0xFF}, 1},
    {"__replace_invalid", 0, 0xFFFD, 0, 2, 0, {0xFD, 0xFF}, 1},
    {"__replace_invalid_utf32", 0, 0xFFFD, 0, 1, -1, {}, 0},
    {"__replace_invalid_utf32", FLAG_NON_IDENTICAL_DISCARD, 0xFFFD, 0, 0, 0, {}, 1},
    {"__replace_invalid_utf32", FLAG_NON_IDENTICAL_TRANSLITERATE, 0xFFFD, 0, 0, 0, {}, 1},
    {"__replace_invalid_utf32", FLAG_NON_IDENTICAL_REPLACE_HEX, 0xFFFD, 0, 12, 0,
     {0x4E, 0, 0x49, 0, 0x2D, 0, 0x2D, 0, 0x34, 0, 0x31, 0}, 1},
    {"__replace_invalid_utf32", FLAG_NON_IDENTICAL_REPLACE_HEX, 0xFFFD, 0, 11, -1, {}, 1},
    {"__replace_invalid_utf32", FLAG_NON_IDENTICAL_DISCARD, 0x3F, 0, 2, 0, {0x3F, 0x00}, 0},
    // Byte member: width by value, most significant byte first.
    {"__replace_invalid_ascii", 0, 0x3F, 0, 1, 0, {0x3F}, 1},
    {"__replace_invalid_ascii", 0, 0x222E, 0, 2, 0, {0x22, 0x2E}, 1},
    {"__replace_invalid_ascii", 0, 0x10000, 0, 3, 0, {0x01, 0x00, 0x00}, 1},
    {"__replace_invalid_ascii", 0, 0x12345678, 0, 3, 0, {0x34, 0x56, 0x78}, 1},
    {"__replace_invalid_ascii", 0, 0x10000, 0, 2, -1, {}, 1},
    // ISO-2022-JP member: designation only when another set is in force.
    {"__replace_invalid_iso2022jp", 0, 0x3F, 0, 1, 0, {0x3F}, 1},
    {"__replace_invalid_iso2022jp", 0, 0x3F, 1, 4, 0, {0x1B, 0x28, 0x4A, 0x3F}, 1},
    {"__replace_invalid_iso2022jp", 0, 0x3F, 1, 3, -1, {}, 1},
    {"__replace_invalid_iso2022jp", 0, 0x222E, 1, 2, 0, {0x22, 0x2E}, 1},
    {"__replace_invalid_iso2022jp", 0, 0x222E, 0, 5, 0, {0x1B, 0x24, 0x42, 0x22, 0x2E}, 1},
    {"__replace_invalid_iso2022jp", 0, 0x222E, 2, 5, 0, {0x1B, 0x24, 0x42, 0x22, 0x2E}, 1},
    {"__replace_invalid_iso2022jp", 0, 0x222E, 0, 4, -1, {}, 1},
    {"__replace_invalid_iso2022jp", 0, 0x7F, 1, 0, 0, {}, 1},
    {"__replace_invalid_iso2022jp", 0, 0xA5, 0, 0, 0, {}, 1},
    // Process-code member.
    {"__replace_invalid_wchar", 0, 0xFFFD, 0, 4, 0, {0xFD, 0xFF, 0x00, 0x00}, 1},
    {"__replace_invalid_wchar", 0, 0xFFFD, 0, 3, -1, {}, 1},
};

// The name alone picks the function type. A row for another writer that takes the input pointer
// must be added to this test, or it would be called with the wrong arguments.
int call(const ReplaceCase &c, const unsigned char **in, unsigned char **out, size_t *left, icv_state *cd) {
    const std::string name = c.writer;
    // Comparing through std::string compares the text; two const char pointers would compare
    // addresses.
    if (name == "__replace_invalid_utf32" || name == "__replace_invalid")
        return fn<decltype(&__replace_invalid_utf32)>(c.writer)(in, out, left, cd);
    return fn<decltype(&__replace_invalid_ascii)>(c.writer)(out, left, cd);
}

TEST(ReplaceInvalid, Cases) {
    for (const ReplaceCase &c : kCases) {
        // The numbers appear in decimal, so a failing 0xFFFD row shows as 65533.
        SCOPED_TRACE(std::string(c.writer) + " r " + std::to_string(c.replacement) + " room " +
                     std::to_string(c.room));
        Descriptor d(static_cast<int>(c.flags));
        d->replacement_char = c.replacement;
        d->shift_state = c.shift_state;
        // The hex rows render this byte: 0x41 becomes the digits 4 and 1, the units 0x34 and 0x31.
        GuardedBuffer input(Bytes{0x41});
        GuardedBuffer out(c.room);
        // The pointer stands just past the character being replaced, as if it had already been
        // consumed, so a writer that needs the byte must look behind it.
        const unsigned char *in = input.data() + 1;
        unsigned char *p = out.data();
        size_t left = c.room;
        errno = 0;
        const int result = call(c, &in, &p, &left, d.cd);
        // A writer may read back from the input pointer but must not move it, whether it succeeds
        // or fails.
        EXPECT_EQ(in, input.data() + 1);
        EXPECT_EQ(d->non_identical_count, c.count_rise);
        EXPECT_EQ(d->shift_state, c.shift_state);
        expect_written(result, out, p, left, c.room, c.expected, c.result == -1);
    }
}

}  // namespace
