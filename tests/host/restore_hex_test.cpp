// The hex restorers: which forms each accepts, the raw restored byte, E2BIG
// only for a form that would be restored, and no read past the input.
#include <gtest/gtest.h>

#include <cerrno>

#include "tests/support/loaded_module.h"
#include "tests/support/test_support.h"

namespace {

using Restorer = decltype(&__restore_hex_wchar);

// Lays out 16-bit units high byte first whatever the host's order: 0x49 becomes 00 49.
Bytes ucs_be(std::initializer_list<uint16_t> values) {
    Bytes b;
    for (uint16_t v : values) {
        b.push_back(static_cast<uint8_t>(v >> 8));
        b.push_back(static_cast<uint8_t>(v));
    }
    return b;
}

// One restorer call. The three restorers share a signature but differ in unit size, so positions
// are computed as multiples of unit.
struct RestoreCase {
    const char *name;
    const char *restorer;
    size_t unit;  // bytes per unit
    uint32_t flags;
    int32_t little_endian;
    Bytes input;  // unit 0 first; the pointer is set just past it
    size_t room;
    // 1 means a byte was restored, 0 that no accepted form is there, and -1 that a complete form
    // was found but the output has no room for it.
    int result;
    int byte;  // restored byte when result is 1
};

// The wchar rows accept both prefixes with no flags, while the byte restorer needs the flag that
// matches the prefix. Near misses matter: 0x10034 has the low byte of the digit 4, so a check of
// the low byte alone would accept it. The no-room pair differs in one hyphen, showing that the
// form is checked before the room. Big-endian 00 49 read as little-endian is 0x4900, so no prefix
// matches.
const RestoreCase kCases[] = {
    {"IL form", "__restore_hex_wchar", 4, 0, 1, units({0x49, 0x4C, 0x2D, 0x2D, 0x34, 0x31}), 1, 1, 0x41},
    {"NI form", "__restore_hex_wchar", 4, 0, 1, units({0x4E, 0x49, 0x2D, 0x2D, 0x34, 0x31}), 1, 1, 0x41},
    {"digits FF", "__restore_hex_wchar", 4, 0, 1, units({0x49, 0x4C, 0x2D, 0x2D, 0x46, 0x46}), 1, 1, 0xFF},
    {"digits 00", "__restore_hex_wchar", 4, 0, 1, units({0x49, 0x4C, 0x2D, 0x2D, 0x30, 0x30}), 1, 1, 0x00},
    {"lower-case digit", "__restore_hex_wchar", 4, 0, 1, units({0x49, 0x4C, 0x2D, 0x2D, 0x61, 0x31}), 1, 0, 0},
    {"digit G", "__restore_hex_wchar", 4, 0, 1, units({0x49, 0x4C, 0x2D, 0x2D, 0x47, 0x31}), 1, 0, 0},
    {"digit with a high bit", "__restore_hex_wchar", 4, 0, 1, units({0x49, 0x4C, 0x2D, 0x2D, 0x10034, 0x31}), 1, 0,
     0},
    {"hyphen with a high bit", "__restore_hex_wchar", 4, 0, 1, units({0x49, 0x4C, 0x4000002D, 0x2D, 0x34, 0x31}), 1,
     0, 0},
    {"mixed prefix", "__restore_hex_wchar", 4, 0, 1, units({0x49, 0x49, 0x2D, 0x2D, 0x34, 0x31}), 1, 0, 0},
    {"no room", "__restore_hex_wchar", 4, 0, 1, units({0x49, 0x4C, 0x2D, 0x2D, 0x34, 0x31}), 0, -1, 0},
    {"no room, no form", "__restore_hex_wchar", 4, 0, 1, units({0x49, 0x4C, 0x2D, 0x2E, 0x34, 0x31}), 0, 0, 0},
    {"one unit short", "__restore_hex_wchar", 4, 0, 1, units({0x49, 0x4C, 0x2D, 0x2D, 0x34}), 1, 0, 0},
    {"bytes: IL under its bit", "__restore_hex_ascii", 1, FLAG_ILLEGAL_RESTORE_HEX, 1,
     {0x49, 0x4C, 0x2D, 0x2D, 0x34, 0x31}, 1, 1, 0x41},
    {"bytes: NI not under the IL bit", "__restore_hex_ascii", 1, FLAG_ILLEGAL_RESTORE_HEX, 1,
     {0x4E, 0x49, 0x2D, 0x2D, 0x34, 0x31}, 1, 0, 0},
    {"bytes: NI under its bit", "__restore_hex_ascii", 1, FLAG_NON_IDENTICAL_RESTORE_HEX, 1,
     {0x4E, 0x49, 0x2D, 0x2D, 0x34, 0x31}, 1, 1, 0x41},
    {"bytes: IL not under the NI bit", "__restore_hex_ascii", 1, FLAG_NON_IDENTICAL_RESTORE_HEX, 1,
     {0x49, 0x4C, 0x2D, 0x2D, 0x34, 0x31}, 1, 0, 0},
    {"bytes: no restore bit", "__restore_hex_ascii", 1, 0, 1, {0x49, 0x4C, 0x2D, 0x2D, 0x34, 0x31}, 1, 0, 0},
    {"bytes: digit B0", "__restore_hex_ascii", 1, FLAG_ILLEGAL_RESTORE_HEX, 1, {0x49, 0x4C, 0x2D, 0x2D, 0xB0, 0x31},
     1, 0, 0},
    {"bytes: no room", "__restore_hex_ascii", 1, FLAG_ILLEGAL_RESTORE_HEX, 1, {0x49, 0x4C, 0x2D, 0x2D, 0x34, 0x31},
     0, -1, 0},
    {"bytes: one short", "__restore_hex_ascii", 1, FLAG_ILLEGAL_RESTORE_HEX, 1, {0x49, 0x4C, 0x2D, 0x2D, 0x34}, 1, 0,
     0},
    {"ucs big-endian", "__restore_hex_ucs", 2, 0, 0, ucs_be({0x49, 0x4C, 0x2D, 0x2D, 0x46, 0x46}), 1, 1, 0xFF},
    {"ucs big-endian read as little", "__restore_hex_ucs", 2, 0, 1, ucs_be({0x49, 0x4C, 0x2D, 0x2D, 0x46, 0x46}), 1,
     0, 0},
    {"ucs little-endian NI", "__restore_hex_ucs", 2, 0, 1, ascii_utf16("NI--7E"), 1, 1, 0x7E},
    {"ucs unit with a high byte", "__restore_hex_ucs", 2, 0, 1, ucs_be({0x49, 0x4C, 0x2D, 0x2D, 0x46, 0x146}), 1, 0,
     0},
    {"ucs one short", "__restore_hex_ucs", 2, 0, 1, ascii_utf16("IL--4"), 1, 0, 0},
};

TEST(RestoreHex, Cases) {
    for (const RestoreCase &c : kCases) {
        SCOPED_TRACE(c.name);
        Descriptor d(static_cast<int>(c.flags));
        d->little_endian = c.little_endian;
        // The input ends at an inaccessible page: a read past it faults.
        GuardedBuffer input(c.input);
        GuardedBuffer out(c.room);
        const unsigned char *in = input.data() + c.unit;
        // Covers only what follows the first unit: a six-unit wchar form is 24 bytes, which leaves
        // 20 here.
        size_t inleft = c.input.size() - c.unit;
        unsigned char *p = out.data();
        size_t left = c.room;
        errno = 0;
        EXPECT_EQ(fn<Restorer>(c.restorer)(&in, &inleft, &p, &left, d.cd), c.result);
        if (c.result == 1) {
            // A form is six units and the first was already passed, so success advances the input
            // by five.
            EXPECT_EQ(in, input.data() + 6 * c.unit);
            EXPECT_EQ(inleft, c.input.size() - 6 * c.unit);
            EXPECT_EQ(p, out.data() + 1);
            // One byte is written whatever the unit size, since the result is the raw byte and not
            // a character in the target's encoding.
            EXPECT_EQ(left, c.room - 1);
            EXPECT_EQ(out.data()[0], c.byte);
        } else {
            // Both other results must leave all four positions untouched, so the caller can treat
            // the unit as ordinary text after 0 or retry with more room after -1.
            EXPECT_EQ(in, input.data() + c.unit);
            EXPECT_EQ(inleft, c.input.size() - c.unit);
            EXPECT_EQ(p, out.data());
            EXPECT_EQ(left, c.room);
            // A result of 0 must not set errno, even when the output is full.
            EXPECT_EQ(errno, c.result == -1 ? E2BIG : 0);
        }
    }
}

// A form followed by more input restores the same and leaves the rest.
TEST(RestoreHex, LeavesWhatFollows) {
    // Seven units of four bytes, 28 in all: the form IL--41 and then one B.
    GuardedBuffer input(units({0x49, 0x4C, 0x2D, 0x2D, 0x34, 0x31, 0x42}));
    GuardedBuffer out(4);
    Descriptor d;
    const unsigned char *in = input.data() + 4;
    // 28 bytes less the first unit. Restoring takes five more units, 20 bytes, which leaves the 4
    // bytes of the B.
    size_t inleft = 24;
    unsigned char *p = out.data();
    size_t left = 4;
    EXPECT_EQ(fn<Restorer>("__restore_hex_wchar")(&in, &inleft, &p, &left, d.cd), 1);
    EXPECT_EQ(inleft, 4u);
    EXPECT_EQ(in, input.data() + 24);
}

}  // namespace
