// The error policy over this module's bindings: precedence of the flags,
// the bytes before the input pointer in memory order, and the counter.
#include <gtest/gtest.h>

#include <cerrno>

#include "tests/support/loaded_module.h"
#include "tests/support/test_support.h"
#include "tests/support/writer_check.h"

namespace {

Bytes form(const char *text) { return ascii_utf16(text); }

// One policy call and its outcome. The descriptor is new for each case, so count_rise is compared
// directly with the counter.
struct PolicyCase {
    const char *name;
    uint32_t flags;
    Bytes offending;  // the bytes before the input pointer
    size_t room;
    int result;
    Bytes expected;  // committed output
    int count_rise;
};

const Bytes kIllegal = {0xCD, 0xAB, 0x00, 0x00};  // the value 0xABCD in memory

// Each offending byte becomes a hex form of 12 bytes, so four need 48 and 47 commits nothing. A
// replacement takes 2 bytes and raises the counter once per byte. With a room of 7 three
// replacements fit and the fourth fails: the counter stays at 3 although no output is committed.
// When the replacement itself is written as non-identical hex, each of the four forms shows the
// byte just before the pointer, here 00, and not the byte being replaced.
const PolicyCase kIllegalCases[] = {
    {"hex forms in memory order", FLAG_ILLEGAL_REPLACE_HEX, kIllegal, 48, 0,
     form("IL--CDIL--ABIL--00IL--00"), 0},
    {"hex, one byte short", FLAG_ILLEGAL_REPLACE_HEX, kIllegal, 47, -1, {}, 0},
    {"discard wins over hex", FLAG_ILLEGAL_DISCARD | FLAG_ILLEGAL_REPLACE_HEX, kIllegal, 48, 0, {}, 0},
    {"discard wins over replacement", FLAG_ILLEGAL_DISCARD | FLAG_REPLACE_INVALID, kIllegal, 0, 0, {}, 0},
    {"hex wins over replacement", FLAG_ILLEGAL_REPLACE_HEX | FLAG_REPLACE_INVALID, kIllegal, 48, 0,
     form("IL--CDIL--ABIL--00IL--00"), 0},
    {"one replacement per byte", FLAG_REPLACE_INVALID, kIllegal, 8, 0,
     {0xFD, 0xFF, 0xFD, 0xFF, 0xFD, 0xFF, 0xFD, 0xFF}, 4},
    {"replacement one byte short", FLAG_REPLACE_INVALID, kIllegal, 7, -1, {}, 3},
    {"replacement as non-identical hex of the byte before the pointer",
     FLAG_REPLACE_INVALID | FLAG_NON_IDENTICAL_REPLACE_HEX, kIllegal, 48, 0, form("NI--00NI--00NI--00NI--00"), 4},
    {"replacement discarded as non-identical", FLAG_REPLACE_INVALID | FLAG_NON_IDENTICAL_DISCARD, kIllegal, 0, 0,
     {}, 4},
    {"no flag: nothing", 0, kIllegal, 0, 0, {}, 0},
    {"restore bit is not a policy", FLAG_ILLEGAL_RESTORE_HEX, kIllegal, 0, 0, {}, 0},
    {"count zero", FLAG_ILLEGAL_REPLACE_HEX, {}, 0, 0, {}, 0},
};

// The count n is a separate argument so that a negative one can be tried, which the size of the
// offending bytes could not express.
void run_illegal(const PolicyCase &c, int n) {
    SCOPED_TRACE(c.name);
    auto illegal = fn<decltype(&__icv_illegal)>("__icv_illegal");
    Descriptor d(static_cast<int>(c.flags));
    GuardedBuffer input(c.offending);
    GuardedBuffer out(c.room);
    // The offending bytes count as already consumed: the policy looks back from this pointer, must
    // leave it in place, and has no input left ahead of it.
    const unsigned char *in = input.data() + input.size();
    size_t inleft = 0;
    unsigned char *p = out.data();
    size_t left = c.room;
    errno = 0;
    const int result = illegal(&in, &inleft, &p, &left, d.cd, n);
    EXPECT_EQ(in, input.data() + input.size());
    // The counter is checked on failing cases as well, since a failed call does not take its
    // counts back.
    EXPECT_EQ(d->non_identical_count, c.count_rise);
    expect_written(result, out, p, left, c.room, c.expected, c.result == -1);
    // A call that succeeds must leave errno as it was cleared above.
    if (c.result == 0) {
        EXPECT_EQ(errno, 0);
    }
}

TEST(IllegalPolicy, Cases) {
    for (const PolicyCase &c : kIllegalCases) run_illegal(c, static_cast<int>(c.offending.size()));
}

// A count below zero behaves like zero: it succeeds without output, even with no room and the hex
// flag set.
TEST(IllegalPolicy, NegativeCountWritesNothing) {
    run_illegal({"negative count", FLAG_ILLEGAL_REPLACE_HEX, {}, 0, 0, {}, 0}, -3);
}

// The value 0x30003F21 as it lies in memory.
const Bytes kUnmapped = {0x21, 0x3F, 0x00, 0x30};

// The counter rises by one per call and not per byte, and does so before the outcome is known: the
// case with a room of 47 fails yet still counts. Discarding and transliteration write nothing and
// so succeed with no room. With no non-identical flag set the call also succeeds silently, but is
// counted.
const PolicyCase kNonIdenticalCases[] = {
    {"hex forms, counted once", FLAG_NON_IDENTICAL_REPLACE_HEX, kUnmapped, 48, 0, form("NI--21NI--3FNI--00NI--30"),
     1},
    {"hex, too little room, counted all the same", FLAG_NON_IDENTICAL_REPLACE_HEX, kUnmapped, 47, -1, {}, 1},
    {"transliteration skips", FLAG_NON_IDENTICAL_TRANSLITERATE, kUnmapped, 0, 0, {}, 1},
    {"discard, no room needed", FLAG_NON_IDENTICAL_DISCARD, kUnmapped, 0, 0, {}, 1},
    {"discard wins over hex", FLAG_NON_IDENTICAL_DISCARD | FLAG_NON_IDENTICAL_REPLACE_HEX, kUnmapped, 48, 0, {}, 1},
    {"hex wins over transliteration", FLAG_NON_IDENTICAL_REPLACE_HEX | FLAG_NON_IDENTICAL_TRANSLITERATE, kUnmapped,
     48, 0, form("NI--21NI--3FNI--00NI--30"), 1},
    {"illegal bits are not consulted", FLAG_ILLEGAL_REPLACE_HEX, kUnmapped, 48, 0, {}, 1},
};

TEST(NonIdenticalPolicy, Cases) {
    auto non_identical = fn<decltype(&__icv_non_identical)>("__icv_non_identical");
    for (const PolicyCase &c : kNonIdenticalCases) {
        SCOPED_TRACE(c.name);
        Descriptor d(static_cast<int>(c.flags));
        GuardedBuffer input(c.offending);
        GuardedBuffer out(c.room);
        const unsigned char *in = input.data() + input.size();
        unsigned char *p = out.data();
        size_t left = c.room;
        errno = 0;
        // The 4 is the size of kUnmapped, so the hex forms cover the whole value.
        const int result = non_identical(&in, &p, &left, d.cd, 4);
        EXPECT_EQ(in, input.data() + input.size());
        EXPECT_EQ(d->non_identical_count, c.count_rise);
        expect_written(result, out, p, left, c.room, c.expected, c.result == -1);
    }
}

// An incomplete tail gets a single replacement whatever its length; the function takes no count,
// unlike the illegal policy, which replaces byte by byte.
TEST(InvalidPolicy, OneReplacementForATail) {
    auto invalid = fn<decltype(&__icv_invalid)>("__icv_invalid");
    struct {
        uint32_t flags;
        Bytes expected;
    } cases[] = {
        {FLAG_REPLACE_INVALID, {0xFD, 0xFF}},
        {FLAG_REPLACE_INVALID | FLAG_NON_IDENTICAL_REPLACE_HEX, form("NI--00")},  // the tail's last byte
    };
    for (const auto &c : cases) {
        Descriptor d(static_cast<int>(c.flags));
        // The two bytes differ so that the hex case can tell which one is used: 00, the last, and
        // not 41.
        GuardedBuffer input(Bytes{0x41, 0x00});
        // The room is exactly the expected size, so a second replacement could not fit unnoticed.
        GuardedBuffer out(c.expected.size());
        const unsigned char *in = input.data() + 2;
        unsigned char *p = out.data();
        size_t left = out.size();
        EXPECT_EQ(invalid(&in, &p, &left, d.cd), 0);
        EXPECT_EQ(hex(out.bytes(out.size())), hex(c.expected));
        EXPECT_EQ(left, 0u);
        // One tail is one count, whether it came out as FFFD or as a hex form.
        EXPECT_EQ(d->non_identical_count, 1);
    }
}

}  // namespace
