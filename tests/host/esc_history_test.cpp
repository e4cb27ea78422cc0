// The escape-sequence history and its replay ahead of a byte's hex form.
#include <gtest/gtest.h>

#include <cerrno>

#include "tests/support/loaded_module.h"
#include "tests/support/test_support.h"
#include "tests/support/writer_check.h"

namespace {

// Exercises the buffer of recent input bytes and the writers that repeat an escape sequence from
// it as hex forms. The fixture looks up the module's buffer functions and clears a buffer before
// each test; tests append bytes, then compare directly or attach the buffer to a descriptor
// through esc_history. A sequence matches if it stands just before the newest byte, because that
// byte is the one being written. The fixture owns the buffer, so tests detach it before the
// descriptor goes away.
struct History : ::testing::Test {
    decltype(&__clearbuf) clear = fn<decltype(&__clearbuf)>("__clearbuf");
    decltype(&__putbuf) put = fn<decltype(&__putbuf)>("__putbuf");
    decltype(&__cmpbuf) cmp = fn<decltype(&__cmpbuf)>("__cmpbuf");
    decltype(&__next_of_esc_seq) next = fn<decltype(&__next_of_esc_seq)>("__next_of_esc_seq");
    esc_buf buf;

    void SetUp() override {
        // Filled with garbage first, so the zeros found later must come from clear.
        std::memset(&buf, 0xEE, sizeof buf);
        clear(&buf);
    }
    void append(const Bytes &bytes) {
        for (uint8_t b : bytes) put(&buf, b);
    }
    int compare(const Bytes &seq) { return cmp(&buf, seq.data(), static_cast<int>(seq.size())); }
};

// UTF-16LE hex forms of the given bytes, with one prefix.
Bytes unicode_forms(const char *prefix, const Bytes &bytes) {
    Bytes out;
    const char digits[] = "0123456789ABCDEF";
    for (uint8_t b : bytes) {
        // The byte 0x1B with prefix "IL" gives "IL--1B", from the digits 1 and 11, which is 12
        // bytes in UTF-16.
        const char form[7] = {prefix[0], prefix[1], '-', '-', digits[b >> 4], digits[b & 15], 0};
        const Bytes f = ascii_utf16(form);
        out.insert(out.end(), f.begin(), f.end());
    }
    return out;
}

TEST_F(History, ClearEmptiesIt) {
    EXPECT_EQ(buf.count, 0);
    for (uint8_t b : buf.bytes) EXPECT_EQ(b, 0);
    // With too few bytes held, the result is the number held minus the length plus one: 0 - (3 +
    // 1) = -4 here, and 3 - 4 = -1 in the next test.
    EXPECT_EQ(compare({0x1B, 0x28, 0x42}), -4);
}

TEST_F(History, SequenceIsFoundOnlyBeforeTheMostRecentByte) {
    append({0x1B, 0x28, 0x42});
    EXPECT_EQ(compare({0x1B, 0x28, 0x42}), -1);
    // Any further byte moves the sequence into the compared position; the value 0x41 plays no
    // part.
    append({0x41});
    EXPECT_EQ(compare({0x1B, 0x28, 0x42}), 0);
    EXPECT_NE(compare({0x1B, 0x28, 0x4A}), 0);
}

TEST_F(History, KeepsTheLastEightBytes) {
    // The ninth and tenth bytes push out the oldest two, and the rest stay in order from index 0.
    append({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    EXPECT_EQ(buf.count, 8);
    EXPECT_EQ(hex(buf.bytes, 8), "03 04 05 06 07 08 09 0A");
}

TEST_F(History, FullHistoryComparesPositionsBeforeTheLast) {
    append({0x61, 0x62, 0x63, 0x64, 0x1B, 0x24, 0x42, 0x58});
    // The newest byte, 0x58, is outside the comparison, which leaves seven positions. A sequence
    // ending in it differs, and one of eight bytes cannot fit.
    EXPECT_EQ(compare({0x1B, 0x24, 0x42}), 0);
    EXPECT_NE(compare({0x24, 0x42, 0x58}), 0);
    EXPECT_LT(compare({0x61, 0x62, 0x63, 0x64, 0x1B, 0x24, 0x42, 0x58}), 0);  // longer than the window
}

struct ReplayCase {
    const char *name;
    Bytes history;
    int hex_flags;
    Bytes expected;  // forms written
};

// The history may hold more than one sequence; what is replayed is the one ending just before the
// newest byte. In the first case that is 1B 24 42, and the 1B 26 40 ahead of it is not written.
TEST_F(History, ReplaysTheFirstMatchingSequence) {
    const ReplayCase cases[] = {
        {"revised registration matches its tail", {0x1B, 0x26, 0x40, 0x1B, 0x24, 0x42, 0x58}, 0,
         unicode_forms("IL", {0x1B, 0x24, 0x42})},
        {"non-identical prefix carried", {0x1B, 0x26, 0x40, 0x1B, 0x24, 0x42, 0x58}, 0x01,
         unicode_forms("NI", {0x1B, 0x24, 0x42})},
        {"four-byte designation", {0x1B, 0x24, 0x28, 0x44, 0xB0}, 0, unicode_forms("IL", {0x1B, 0x24, 0x28, 0x44})},
        {"JIS X 0213 plane 2", {0x1B, 0x24, 0x28, 0x50, 0x21}, 0, unicode_forms("IL", {0x1B, 0x24, 0x28, 0x50})},
        {"katakana", {0x1B, 0x28, 0x49, 0x31}, 0, unicode_forms("IL", {0x1B, 0x28, 0x49})},
        {"no sequence", {0x41, 0x42, 0x43, 0x44}, 0, {}},
        {"sequence is the most recent bytes", {0x41, 0x1B, 0x28, 0x42}, 0, {}},
    };
    for (const ReplayCase &c : cases) {
        SCOPED_TRACE(c.name);
        clear(&buf);
        append(c.history);
        Descriptor d;
        d->esc_history = &buf;
        GuardedBuffer out(64);
        // The replay takes its bytes from the history, so there is no input to point to.
        const unsigned char *in = nullptr;
        unsigned char *p = out.data();
        size_t left = 64;
        EXPECT_EQ(next(&in, &p, &left, d.cd, c.hex_flags), 0);
        EXPECT_EQ(hex(out.bytes(static_cast<size_t>(p - out.data()))), hex(c.expected));
        // The space left must shrink by exactly the bytes written: 36 for a three-byte sequence,
        // 48 for a four-byte one, and none without a match.
        EXPECT_EQ(left, 64 - c.expected.size());
        d->esc_history = nullptr;
    }
}

TEST_F(History, ReplayThatDoesNotFitFails) {
    append({0x1B, 0x24, 0x42, 0x58});
    Descriptor d;
    d->esc_history = &buf;
    // Three forms need 36 bytes, so the call must fail even though a part would fit.
    GuardedBuffer out(12);  // room for the first of three forms
    const unsigned char *in = nullptr;
    unsigned char *p = out.data();
    size_t left = 12;
    errno = 0;
    EXPECT_EQ(next(&in, &p, &left, d.cd, 0), -1);
    EXPECT_EQ(errno, E2BIG);
    d->esc_history = nullptr;
}

// The writers replay the history ahead of their own form, all or nothing;
// the ISO-2022-JP writer never consults it.
TEST_F(History, WritersPutTheReplayAheadOfTheirForm) {
    // The newest byte is 0x5C, the same one handed to the writers below, and 1B 28 4A stands in
    // front of it.
    append({0x1B, 0x28, 0x4A, 0x5C});
    // Each room is either exactly enough or too small. The replay takes 3 * 12 = 36 bytes, and the
    // writer's own form adds 12, 6 or 24, giving 48, 42 or 60. Room 36 holds the whole replay but
    // not the form after it, and must still fail.
    struct {
        const char *writer;
        int hex_flags;
        size_t room;
        Bytes expected;  // empty: E2BIG
    } cases[] = {
        {"__replace_hex_utf32", 0, 48, concat({unicode_forms("IL", {0x1B, 0x28, 0x4A}), unicode_forms("IL", {0x5C})})},
        {"__replace_hex_utf32", HEX_NON_IDENTICAL, 48,
         concat({unicode_forms("NI", {0x1B, 0x28, 0x4A}), unicode_forms("NI", {0x5C})})},
        {"__replace_hex_utf32", HEX_NO_ESC_SEQ, 48, unicode_forms("IL", {0x5C})},
        {"__replace_hex_utf32", 0, 47, {}},
        {"__replace_hex_utf32", 0, 36, {}},
        // The replay goes through this module's binding, so its forms are
        // UTF-16 whatever the calling writer's own target.
        {"__replace_hex_ascii", 0, 42, concat({unicode_forms("IL", {0x1B, 0x28, 0x4A}), {'I', 'L', '-', '-', '5', 'C'}})},
        {"__replace_hex_ascii", 0, 41, {}},
        {"__replace_hex_wchar", 0, 60,
         concat({unicode_forms("IL", {0x1B, 0x28, 0x4A}), units({'I', 'L', '-', '-', '5', 'C'})})},
        {"__replace_hex_wchar", 0, 59, {}},
        {"__replace_hex_iso2022jp", 0, 6, {'I', 'L', '-', '-', '5', 'C'}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.writer) + " room " + std::to_string(c.room));
        Descriptor d;
        d->esc_history = &buf;
        GuardedBuffer out(c.room);
        const unsigned char *in = nullptr;
        unsigned char *p = out.data();
        size_t left = c.room;
        errno = 0;
        // All the writers share one signature, so each can be fetched by name through the type of
        // __replace_hex.
        const int result = fn<decltype(&__replace_hex)>(c.writer)(0x5C, &in, &p, &left, d.cd, c.hex_flags);
        // An empty expectation doubles as the sign that the call must fail.
        expect_written(result, out, p, left, c.room, c.expected, c.expected.empty());
        d->esc_history = nullptr;
    }
}

// A non-identical character replays the sequence ahead of its first byte only.
TEST_F(History, NonIdenticalCharacterReplaysOnce) {
    append({0x1B, 0x24, 0x42, 0x30, 0x21});
    Descriptor d(FLAG_NON_IDENTICAL_REPLACE_HEX);
    // The history holds ESC $ B 0 then "!": no match before the last byte.
    // Put the match in place: ESC $ B then the character's first byte.
    clear(&buf);
    // The newest byte is now the character's first, 0x30, so the sequence stands right before it.
    append({0x1B, 0x24, 0x42, 0x30});
    d->esc_history = &buf;
    const Bytes character = {0x30, 0x21};
    GuardedBuffer out(128);
    // The input pointer is already past the character, and the length 2 in the call tells the
    // function how far back its bytes begin.
    const unsigned char *in = character.data() + 2;
    unsigned char *p = out.data();
    size_t left = 128;
    ASSERT_EQ(fn<decltype(&__icv_non_identical)>("__icv_non_identical")(&in, &p, &left, d.cd, 2), 0);
    // Five forms are expected, 60 bytes in all: three replayed and one for each byte of the
    // character. A second replay ahead of 0x21 would make it longer.
    EXPECT_EQ(hex(out.bytes(static_cast<size_t>(p - out.data()))),
              hex(concat({unicode_forms("NI", {0x1B, 0x24, 0x42}), unicode_forms("NI", {0x30, 0x21})})));
    d->esc_history = nullptr;
}

}  // namespace
