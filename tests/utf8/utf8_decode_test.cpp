// The UTF-8 decoder: a table of well-formed and ill-formed sequences with
// the units, the stop and the fault's length expected; the fast decoder
// held to the plain one at every cut of the text and every output room;
// and random byte strings against two oracles: glibc's UTF-8 decoder for
// the units and where decoding stops, and the set of starts of well-formed
// sequences, built by encoding every scalar value, for each fault's length.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "utf8/utf8_decode.h"

namespace {

using wuk_utf8::Decoded;
using wuk_utf8::DecodeStop;

using Bytes = std::vector<unsigned char>;

struct Result {
    std::vector<uint16_t> units;
    size_t consumed;
    DecodeStop stop;
    size_t fault_length;  // with DecodeStop::illegal
};

template <typename Decode>
Result run(Decode decode, const Bytes &text, size_t room) {
    std::vector<unsigned char> out(2 * room + 2, 0xA5);
    const Decoded d = decode(text.data(), text.size(), out.data(), room);
    Result r{{}, d.consumed, d.stop, 0};
    for (size_t k = 0; k < d.produced; ++k) r.units.push_back(static_cast<uint16_t>(out[2 * k] | out[2 * k + 1] << 8));
    if (d.stop == DecodeStop::illegal) r.fault_length = wuk_utf8::illegal_length(text.data() + d.consumed, text.size() - d.consumed);
    // Nothing past the units produced.
    for (size_t b = 2 * d.produced; b < out.size(); ++b) EXPECT_EQ(out[b], 0xA5) << "byte " << b << " written";
    return r;
}

Result plain(const Bytes &text, size_t room = 64) { return run(wuk_utf8::decode_utf8_plain, text, room); }

struct Case {
    const char *what;
    Bytes text;
    std::vector<uint16_t> units;
    size_t consumed;
    DecodeStop stop;
    size_t fault_length;
};

TEST(Utf8Decode, TableOfSequences) {
    const DecodeStop end = DecodeStop::end, more = DecodeStop::need_more, bad = DecodeStop::illegal;
    const Case cases[] = {
        {"empty", {}, {}, 0, end, 0},
        {"ASCII and NUL", {0x41, 0x00, 0x7F}, {0x41, 0x00, 0x7F}, 3, end, 0},
        {"each length's least", {0xC2, 0x80, 0xE0, 0xA0, 0x80, 0xF0, 0x90, 0x80, 0x80}, {0x80, 0x800, 0xD800, 0xDC00}, 9, end, 0},
        {"each length's most", {0xDF, 0xBF, 0xEF, 0xBF, 0xBF, 0xF4, 0x8F, 0xBF, 0xBF}, {0x7FF, 0xFFFF, 0xDBFF, 0xDFFF}, 9, end, 0},
        {"around the surrogates", {0xED, 0x9F, 0xBF, 0xEE, 0x80, 0x80}, {0xD7FF, 0xE000}, 6, end, 0},
        {"U+FEFF is a character", {0xEF, 0xBB, 0xBF}, {0xFEFF}, 3, end, 0},
        {"a kanji, then a plane-2 one", {0xE4, 0xBA, 0x9C, 0xF0, 0xA0, 0xAE, 0x9F}, {0x4E9C, 0xD842, 0xDF9F}, 7, end, 0},
        {"stray continuation", {0x41, 0x80, 0x41}, {0x41}, 1, bad, 1},
        {"overlong two bytes C0", {0xC0, 0x80}, {}, 0, bad, 1},
        {"overlong two bytes C1", {0xC1, 0xBF}, {}, 0, bad, 1},
        {"overlong three bytes", {0xE0, 0x9F, 0xBF}, {}, 0, bad, 1},
        {"overlong four bytes", {0xF0, 0x8F, 0xBF, 0xBF}, {}, 0, bad, 1},
        {"surrogate D800", {0xED, 0xA0, 0x80}, {}, 0, bad, 1},
        {"surrogate DFFF", {0xED, 0xBF, 0xBF}, {}, 0, bad, 1},
        {"above U+10FFFF", {0xF4, 0x90, 0x80, 0x80}, {}, 0, bad, 1},
        {"F5 and up", {0xF5, 0x80, 0x80, 0x80}, {}, 0, bad, 1},
        {"FE, FF", {0xFE}, {}, 0, bad, 1},
        {"five-byte form", {0xF8, 0x88, 0x80, 0x80, 0x80}, {}, 0, bad, 1},
        {"two-byte lead, no trail", {0xC3, 0x41}, {}, 0, bad, 1},
        {"three-byte, two of it", {0xE3, 0x81, 0x41}, {}, 0, bad, 2},
        {"four-byte, three of it", {0xF0, 0x9F, 0x98, 0x41}, {}, 0, bad, 3},
        {"four-byte, two then a lead", {0xF1, 0x80, 0xC2, 0x80}, {}, 0, bad, 2},
        {"cut after a character", {0xE3, 0x81, 0x82, 0xE3, 0x81}, {0x3042}, 3, more, 0},
        {"cut after the lead", {0xE3}, {}, 0, more, 0},
        {"cut after three of four", {0xF0, 0x9F, 0x98}, {}, 0, more, 0},
        {"cut, its second byte out of range", {0xF4, 0x90}, {}, 0, bad, 1},
        {"cut surrogate", {0xED, 0xA0}, {}, 0, bad, 1},
        {"cut overlong", {0xE0, 0x80}, {}, 0, bad, 1},
    };
    for (const Case &c : cases) {
        const Result r = plain(c.text);
        EXPECT_EQ(r.units, c.units) << c.what;
        EXPECT_EQ(r.consumed, c.consumed) << c.what;
        EXPECT_EQ(r.stop, c.stop) << c.what;
        EXPECT_EQ(r.fault_length, c.fault_length) << c.what;
    }
}

TEST(Utf8Decode, RoomIsCountedInUnitsAndPairsStayWhole) {
    const Bytes text = {0x41, 0xF0, 0x9F, 0x98, 0x80, 0x42};
    const struct {
        size_t room, consumed, units;
    } rooms[] = {{0, 0, 0}, {1, 1, 1}, {2, 1, 1}, {3, 5, 3}, {4, 6, 4}};
    for (const auto &c : rooms) {
        const Result r = plain(text, c.room);
        EXPECT_EQ(r.consumed, c.consumed) << "room " << c.room;
        EXPECT_EQ(r.units.size(), c.units) << "room " << c.room;
        EXPECT_EQ(r.stop, c.consumed == text.size() ? DecodeStop::end : DecodeStop::full) << "room " << c.room;
    }
}

// Text of ASCII runs long and short mixed with every kind of sequence and
// fault, so that the fast decoder's eight- and four-byte steps and its
// word-load checks meet each at every offset.
Bytes mixed_text(std::mt19937 &rng, size_t pieces) {
    static const Bytes kPieces[] = {{0x41},       {0x7A, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37},
                                    {0xC3, 0xA9}, {0xE3, 0x81, 0x82},
                                    {0xF0, 0x9F, 0x98, 0x80}, {0x80},
                                    {0xC0, 0xAF}, {0xED, 0xA0, 0x80},
                                    {0xE3, 0x81}, {0xFF},
                                    // The edges of the word-load checks of 2- and 3-byte characters.
                                    {0x41, 0x42, 0x43}, {0xC2, 0x80}, {0xDF, 0xBF},
                                    {0xC1, 0xBF}, {0xC3, 0x41}, {0xE0, 0xA0, 0x80},
                                    {0xE0, 0x9F, 0xBF}, {0xED, 0x9F, 0xBF}, {0xEE, 0x80, 0x80},
                                    {0xEF, 0xBF, 0xBF}, {0xE4, 0xBA, 0x9C}, {0xE3, 0xC1, 0x82},
                                    {0xE3, 0x81, 0xC2}};
    Bytes text;
    for (size_t p = 0; p < pieces; ++p) {
        const Bytes &piece = kPieces[rng() % std::size(kPieces)];
        text.insert(text.end(), piece.begin(), piece.end());
    }
    return text;
}

TEST(Utf8Decode, FastEqualsPlainAtEveryCutAndRoom) {
    std::mt19937 rng(20270103);
    for (int round = 0; round < 80; ++round) {
        const Bytes text = mixed_text(rng, 14);
        for (size_t cut = 0; cut <= text.size(); ++cut) {
            const Bytes part(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(cut));
            for (size_t room = 0; room <= part.size() + 1; ++room) {
                const Result p = run(wuk_utf8::decode_utf8_plain, part, room);
                const Result f = run(wuk_utf8::decode_utf8_fast, part, room);
                ASSERT_EQ(f.units, p.units) << "cut " << cut << " room " << room;
                ASSERT_EQ(f.consumed, p.consumed) << "cut " << cut << " room " << room;
                ASSERT_EQ(f.stop, p.stop) << "cut " << cut << " room " << room;
            }
        }
    }
}

// What glibc makes of the text as UTF-16LE units, and where it stops.
struct GlibcResult {
    std::vector<uint16_t> units;
    size_t consumed;
    int error;  // 0, EILSEQ or EINVAL
};

GlibcResult glibc_decode(const Bytes &text) {
    iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
    std::string out(2 * text.size() + 8, '\0');
    char *in = reinterpret_cast<char *>(const_cast<unsigned char *>(text.data()));
    size_t inleft = text.size(), outleft = out.size();
    char *o = out.data();
    const size_t r = iconv(cd, &in, &inleft, &o, &outleft);
    GlibcResult g{{}, text.size() - inleft, r == static_cast<size_t>(-1) ? errno : 0};
    iconv_close(cd);
    for (size_t k = 0; k + 1 < out.size() - outleft; k += 2)
        g.units.push_back(static_cast<uint16_t>(static_cast<unsigned char>(out[k]) | static_cast<unsigned char>(out[k + 1]) << 8));
    return g;
}

// Every start of a well-formed sequence shorter than the sequence itself,
// from an encoder written from the definition.
std::set<Bytes> sequence_starts() {
    std::set<Bytes> starts;
    for (uint32_t c = 0x80; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        Bytes b;
        if (c < 0x800) b = {static_cast<unsigned char>(0xC0 | c >> 6), static_cast<unsigned char>(0x80 | (c & 0x3F))};
        else if (c < 0x10000)
            b = {static_cast<unsigned char>(0xE0 | c >> 12), static_cast<unsigned char>(0x80 | (c >> 6 & 0x3F)),
                 static_cast<unsigned char>(0x80 | (c & 0x3F))};
        else
            b = {static_cast<unsigned char>(0xF0 | c >> 18), static_cast<unsigned char>(0x80 | (c >> 12 & 0x3F)),
                 static_cast<unsigned char>(0x80 | (c >> 6 & 0x3F)), static_cast<unsigned char>(0x80 | (c & 0x3F))};
        for (size_t k = 1; k < b.size(); ++k) starts.insert(Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(k)));
    }
    return starts;
}

TEST(Utf8Decode, RandomBytesAgainstGlibcAndTheDefinition) {
    const std::set<Bytes> starts = sequence_starts();
    // Bytes at the edges of every range a lead or a trail byte is tested
    // against, and a few inside them.
    static const unsigned char kAlphabet[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2,
                                              0xDF, 0xE0, 0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xFF};
    std::mt19937 rng(7);
    for (int round = 0; round < 20000; ++round) {
        Bytes text(1 + rng() % 12);
        for (unsigned char &b : text) b = kAlphabet[rng() % std::size(kAlphabet)];
        const Result r = plain(text, 2 * text.size());
        const GlibcResult g = glibc_decode(text);
        ASSERT_EQ(r.consumed, g.consumed) << "round " << round;
        ASSERT_EQ(r.units, g.units) << "round " << round;
        if (g.error == 0) ASSERT_EQ(r.stop, DecodeStop::end) << "round " << round;
        // glibc calls a cut sequence incomplete even where its second byte
        // already rules it out; the definition below settles those.
        if (g.error == EILSEQ) ASSERT_EQ(r.stop, DecodeStop::illegal) << "round " << round;
        if (r.stop == DecodeStop::end) continue;
        // The fault's length: the longest start of a well-formed sequence
        // at the stop, or one byte.
        size_t longest = 0;
        for (size_t k = 1; k <= 3 && r.consumed + k <= text.size(); ++k) {
            const Bytes head(text.begin() + static_cast<std::ptrdiff_t>(r.consumed),
                             text.begin() + static_cast<std::ptrdiff_t>(r.consumed + k));
            if (starts.count(head) != 0) longest = k;
        }
        const bool cut = longest > 0 && r.consumed + longest == text.size();
        ASSERT_EQ(r.stop, cut ? DecodeStop::need_more : DecodeStop::illegal) << "round " << round;
        if (!cut) ASSERT_EQ(r.fault_length, longest == 0 ? 1 : longest) << "round " << round;
    }
}

}  // namespace
