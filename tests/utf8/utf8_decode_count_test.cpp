// The character counts of whole UTF-8 and UTF-16LE text: a few texts with
// the count expected, and the word-at-a-time counts held to the byte loops
// at every offset and length of text that has every kind of byte, long
// enough to cross a flush of the lane tallies.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "utf8/utf8_decode_count.h"

namespace {

using Bytes = std::vector<unsigned char>;

TEST(CharacterCount, TableOfTexts) {
    const struct {
        const char *what;
        Bytes text;
        size_t utf8, utf16le;
    } cases[] = {
        {"empty", {}, 0, 0},
        {"ASCII", {0x41, 0x42, 0x43, 0x44, 0x45}, 5, 2},
        {"kana, kanji, a pair", {0xE3, 0x81, 0x82, 0xE4, 0xBA, 0x9C, 0xF0, 0x9F, 0x98, 0x80}, 3, 5},
        {"UTF-16LE: A, a pair, U+DBFF alone, U+DC00 alone", {0x41, 0x00, 0x3D, 0xD8, 0x00, 0xDE, 0xFF, 0xDB, 0x00, 0xDC}, 10, 3},
        {"UTF-16LE: units either side of the low surrogates", {0xFF, 0xDB, 0x00, 0xE0, 0xFF, 0xDF, 0x00, 0xD8}, 8, 3},
        {"an odd last byte is no unit", {0x41, 0x00, 0xDC}, 3, 1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(wuk_utf8::utf8_characters_plain(c.text.data(), c.text.size()), c.utf8) << c.what;
        EXPECT_EQ(wuk_utf8::utf16le_characters_plain(c.text.data(), c.text.size()), c.utf16le) << c.what;
        EXPECT_EQ(wuk_utf8::utf8_characters_fast(c.text.data(), c.text.size()), c.utf8) << c.what;
        EXPECT_EQ(wuk_utf8::utf16le_characters_fast(c.text.data(), c.text.size()), c.utf16le) << c.what;
    }
}

TEST(CharacterCount, WordsEqualBytesAtEveryOffsetAndLength) {
    // Bytes at the edges of the classes each count tells apart.
    static const unsigned char kAlphabet[] = {0x00, 0x41, 0x7F, 0x80, 0xBF, 0xC0, 0xC2, 0xD7, 0xD8,
                                              0xDB, 0xDC, 0xDD, 0xDF, 0xE0, 0xE3, 0xFF};
    std::mt19937 rng(20270103);
    Bytes text(2100);  // past 255 words, so a tally is flushed mid-text
    for (unsigned char &b : text) b = kAlphabet[rng() % std::size(kAlphabet)];
    for (size_t offset = 0; offset < 8; ++offset)
        for (size_t length = 0; offset + length <= text.size(); ++length) {
            const unsigned char *at = text.data() + offset;
            ASSERT_EQ(wuk_utf8::utf8_characters_fast(at, length), wuk_utf8::utf8_characters_plain(at, length))
                << "offset " << offset << " length " << length;
            ASSERT_EQ(wuk_utf8::utf16le_characters_fast(at, length), wuk_utf8::utf16le_characters_plain(at, length))
                << "offset " << offset << " length " << length;
        }
    // All of one class, where a lane that overflowed would show.
    for (const unsigned char b : {0x80, 0x41, 0xDC, 0xD8}) {
        const Bytes same(2100, b);
        for (size_t length = 0; length <= same.size(); ++length) {
            ASSERT_EQ(wuk_utf8::utf8_characters_fast(same.data(), length), wuk_utf8::utf8_characters_plain(same.data(), length))
                << "byte " << int{b} << " length " << length;
            ASSERT_EQ(wuk_utf8::utf16le_characters_fast(same.data(), length),
                      wuk_utf8::utf16le_characters_plain(same.data(), length))
                << "byte " << int{b} << " length " << length;
        }
    }
}

}  // namespace
