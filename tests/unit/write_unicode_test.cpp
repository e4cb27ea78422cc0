// The UTF-16 writer: byte order, mark, surrogate pairs, the per-byte room
// test and the U+FFFD count.
#include "module/write_unicode.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "tests/support/test_support.h"

namespace {

// Calls write_unicode with a descriptor, an output position and the room left, then checks all
// three along with the result, errno and stored bytes. The descriptor carries state from call to
// call: whether the mark has been written, and how many replacement characters were. The tests
// hold the writer to one rule above all: a failed call may leave bytes in the buffer, but
// position, room and descriptor fields stay as they were, so the caller can retry.
icv_state unicode_descriptor() {
    // Zeroed first because the reset sets just three fields, and the tests rely on
    // non_identical_count starting at 0.
    icv_state cd{};
    _icv_reset_unicode(&cd);
    return cd;
}

struct WriteCase {
    const char *name;
    uint32_t code_point;
    // 0 makes the writer put the mark first, which adds 2 to the result.
    int32_t bom_written;
    // Only 1 selects little-endian; the case with 7 expects big-endian.
    int32_t little_endian;
    size_t room;
    int result;       // 2, 4, 6 or -1
    int error;        // errno on failure
    Bytes stored;     // bytes in the buffer afterwards, committed or not
};

// For 0x1F600 the pair comes from 0xF600, the value less 0x10000: the upper ten bits 0x3D give
// D83D, the lower ten 0x200 give DE00.
const WriteCase kCases[] = {
    {"ascii", 0x41, 1, 1, 8, 2, 0, {0x41, 0x00}},
    {"hiragana", 0x3042, 1, 1, 8, 2, 0, {0x42, 0x30}},
    {"big-endian", 0x3042, 1, 0, 8, 2, 0, {0x30, 0x42}},
    {"other value is big-endian", 0x3042, 1, 7, 8, 2, 0, {0x30, 0x42}},
    {"surrogate code passes unchecked", 0xD800, 1, 1, 2, 2, 0, {0x00, 0xD8}},
    {"supplementary pair", 0x1F600, 1, 1, 8, 4, 0, {0x3D, 0xD8, 0x00, 0xDE}},
    {"supplementary big-endian", 0x1F600, 1, 0, 8, 4, 0, {0xD8, 0x3D, 0xDE, 0x00}},
    {"last code point", 0x10FFFF, 1, 1, 4, 4, 0, {0xFF, 0xDB, 0xFF, 0xDF}},
    {"mark first", 0x41, 0, 1, 8, 4, 0, {0xFF, 0xFE, 0x41, 0x00}},
    {"mark big-endian", 0x41, 0, 0, 8, 4, 0, {0xFE, 0xFF, 0x00, 0x41}},
    {"mark and pair", 0x1F600, 0, 1, 6, 6, 0, {0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE}},
    {"no room", 0x41, 1, 1, 0, -1, E2BIG, {}},
    {"one byte short", 0x41, 1, 1, 1, -1, E2BIG, {0x41}},
    {"pair one byte short", 0x1F600, 1, 1, 3, -1, E2BIG, {0x3D, 0xD8, 0x00}},
    {"mark one byte short", 0x41, 0, 1, 3, -1, E2BIG, {0xFF, 0xFE, 0x41}},
    {"above U+10FFFF", 0x110000, 1, 1, 8, -1, EILSEQ, {}},
};

TEST(WriteUnicode, Cases) {
    for (const WriteCase &c : kCases) {
        SCOPED_TRACE(c.name);
        icv_state cd = unicode_descriptor();
        cd.bom_written = c.bom_written;
        cd.little_endian = c.little_endian;
        // Exactly as large as the room, so that a write past it hits the inaccessible page behind
        // the buffer.
        GuardedBuffer out(c.room);
        unsigned char *p = out.data();
        size_t left = c.room;
        errno = 0;
        const int result = write_unicode(c.code_point, &p, &left, &cd);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(hex(out.bytes(c.stored.size())), hex(c.stored));
        if (result == -1) {
            EXPECT_EQ(errno, c.error);
            EXPECT_EQ(p, out.data());
            EXPECT_EQ(left, c.room);
            EXPECT_EQ(cd.bom_written, c.bom_written);
        } else {
            EXPECT_EQ(p, out.data() + result);
            EXPECT_EQ(left, c.room - static_cast<size_t>(result));
            EXPECT_EQ(cd.bom_written, 1);
        }
        // No case writes U+FFFD, so the count must stay 0 on success and failure alike.
        EXPECT_EQ(cd.non_identical_count, 0);
    }
}

TEST(WriteUnicode, MarkIsWrittenOnce) {
    icv_state cd = unicode_descriptor();
    cd.bom_written = 0;
    unsigned char buf[8];
    unsigned char *p = buf;
    size_t left = sizeof buf;
    ASSERT_EQ(write_unicode(0x41, &p, &left, &cd), 4);
    ASSERT_EQ(write_unicode(0x42, &p, &left, &cd), 2);
    EXPECT_EQ(hex(buf, 6), "FF FE 41 00 42 00");
    EXPECT_EQ(left, 2u);
}

TEST(WriteUnicode, ReplacementCharacterIsCountedOnlyWhenWritten) {
    icv_state cd = unicode_descriptor();
    unsigned char buf[2];
    unsigned char *p = buf;
    size_t left = 1;
    EXPECT_EQ(write_unicode(0xFFFD, &p, &left, &cd), -1);
    EXPECT_EQ(cd.non_identical_count, 0);
    // p still points at buf after the failure, so the retry starts over at the first byte and
    // fills the buffer exactly.
    left = 2;
    EXPECT_EQ(write_unicode(0xFFFD, &p, &left, &cd), 2);
    EXPECT_EQ(hex(buf, 2), "FD FF");
    EXPECT_EQ(cd.non_identical_count, 1);
}

TEST(ResetUnicode, SetsDefaultsAndNothingElse) {
    icv_state cd;
    // A nonzero fill makes a field that the reset clears or changes by mistake differ from the
    // copy taken next.
    std::memset(&cd, 0x77, sizeof cd);
    icv_state before = cd;
    _icv_reset_unicode(&cd);
    EXPECT_EQ(cd.little_endian, 1);
    EXPECT_EQ(cd.bom_written, 1);
    EXPECT_EQ(cd.replacement_char, 0xFFFDu);
    before.little_endian = 1;
    before.bom_written = 1;
    before.replacement_char = 0xFFFD;
    EXPECT_EQ(std::memcmp(&cd, &before, sizeof cd), 0);
}

}  // namespace
