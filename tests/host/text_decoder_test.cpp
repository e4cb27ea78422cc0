// The block decoder of the front end against the plain path it replaces:
// the splitter eucjp_next_char and the module's own __get_eucwchar, one
// character at a time. Exhaustive over every code set and byte pair, and
// over every sequence of up to three bytes that the decoder can read as one
// character.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "eucjp_text.h"
#include "loaded_module.h"
#include "text_decoder.h"

namespace {

using icv_front::decode_text;
using icv_front::Decoded;
using icv_front::Stop;

using Builder = wchar_t (*)(int, uint8_t, uint8_t);

Builder module_builder() { return fn<Builder>("__get_eucwchar"); }

// The plain path: what the block decoder must give for text[0..n).
constexpr size_t kMostRoom = 64;

struct Reference {
    uint32_t values[kMostRoom];
    size_t produced = 0;
    size_t consumed = 0;
    Stop stop = Stop::end;
};

Reference reference_decode(const unsigned char *text, size_t n, size_t room) {
    static const Builder get = module_builder();
    Reference ref;
    while (ref.consumed < n) {
        if (ref.produced == room) {
            ref.stop = Stop::full;
            return ref;
        }
        eucjp_char c;
        const int r = eucjp_next_char(text + ref.consumed, n - ref.consumed, &c);
        if (r == EUCJP_NEED_MORE) {
            ref.stop = Stop::need_more;
            return ref;
        }
        if (r == EUCJP_INVALID) {
            ref.stop = Stop::invalid;
            return ref;
        }
        const uint32_t value = static_cast<uint32_t>(get(c.code_set, c.first, c.second));
        ref.values[ref.produced++] = value;
        EXPECT_EQ(icv_front::text_length(value), static_cast<unsigned>(r));
        ref.consumed += static_cast<size_t>(r);
    }
    return ref;
}

std::string shown(const unsigned char *text, size_t n) {
    std::string bytes;
    for (size_t i = 0; i < n; ++i) bytes += " " + std::to_string(text[i]);
    return bytes;
}

// Same consumption, stop and values; room at most kMostRoom.
void expect_same(const unsigned char *text, size_t n, size_t room, const char *what) {
    unsigned char out[4 * kMostRoom];
    const Decoded d = decode_text(text, n, out, room);
    const Reference ref = reference_decode(text, n, room);
    ASSERT_EQ(d.consumed, ref.consumed) << what << ":" << shown(text, n);
    ASSERT_EQ(static_cast<int>(d.stop), static_cast<int>(ref.stop)) << what << ":" << shown(text, n);
    ASSERT_EQ(d.produced, ref.produced) << what << ":" << shown(text, n);
    for (size_t i = 0; i < d.produced; ++i) {
        uint32_t v;
        std::memcpy(&v, out + 4 * i, 4);
        ASSERT_EQ(v, ref.values[i]) << what << ":" << shown(text, n) << " value " << i;
    }
}

void expect_same(const std::vector<unsigned char> &text, size_t room, const char *what) {
    expect_same(text.data(), text.size(), room, what);
}

TEST(TextDecoder, BuildsWhatTheModuleBuildsForEveryCodeSetAndBytePair) {
    const Builder get = module_builder();
    for (int code_set = 0; code_set < 4; ++code_set)
        for (int first = 0; first < 0x100; ++first)
            for (int second = 0; second < 0x100; ++second) {
                const auto f = static_cast<uint8_t>(first), s = static_cast<uint8_t>(second);
                ASSERT_EQ(icv_front::build_value(code_set, f, s), static_cast<uint32_t>(get(code_set, f, s)))
                    << "code set " << code_set << ", " << first << " " << second;
            }
}

TEST(TextDecoder, EveryByteAndBytePairAsThePlainPathReadsThem) {
    for (int a = 0; a < 0x100; ++a) {
        const unsigned char one[] = {static_cast<unsigned char>(a)};
        expect_same(one, 1, 4, "one byte");
        for (int b = 0; b < 0x100; ++b) {
            const unsigned char text[] = {static_cast<unsigned char>(a), static_cast<unsigned char>(b), 'a'};
            expect_same(text, 2, 4, "two bytes");
            expect_same(text, 3, 4, "two bytes and ASCII");
        }
    }
}

TEST(TextDecoder, EveryThreeByteSingleShiftSequence) {
    for (int b = 0; b < 0x100; ++b)
        for (int c = 0; c < 0x100; ++c) {
            const auto x = static_cast<unsigned char>(b), y = static_cast<unsigned char>(c);
            const unsigned char ss3[] = {0x8F, x, y}, ss2[] = {0x8E, x, y};
            expect_same(ss3, 3, 4, "8F and two bytes");
            expect_same(ss2, 3, 4, "8E and two bytes");
        }
}

// The C1 controls and the two bytes that stay invalid, as values.
TEST(TextDecoder, LoneC1BytesAreTheirEightBitValues) {
    struct Case {
        unsigned char byte;
        Stop stop;
        uint32_t value;
    };
    const Case cases[] = {{0x80, Stop::end, 0x80}, {0x8D, Stop::end, 0x8D}, {0x90, Stop::end, 0x90},
                          {0x9F, Stop::end, 0x9F}, {0x8E, Stop::need_more, 0}, {0x8F, Stop::need_more, 0},
                          {0xA0, Stop::invalid, 0}, {0xFF, Stop::invalid, 0}};
    for (const Case &c : cases) {
        unsigned char out[4] = {};
        const Decoded d = decode_text(&c.byte, 1, out, 1);
        EXPECT_EQ(static_cast<int>(d.stop), static_cast<int>(c.stop)) << int{c.byte};
        if (c.stop == Stop::end) {
            uint32_t v;
            std::memcpy(&v, out, 4);
            EXPECT_EQ(v, c.value);
        }
    }
}

// ASCII runs at every alignment and length, cut by every room, mixed with
// the other forms, so that the word-at-a-time scan meets each of its edges.
TEST(TextDecoder, AsciiRunsAtEveryAlignmentLengthAndRoom) {
    const unsigned char others[][3] = {{0xA4, 0xA2, 0}, {0x8E, 0xB6, 0}, {0x8F, 0xB0, 0xA1}, {0x85, 0, 0}};
    const size_t other_lengths[] = {2, 2, 3, 1};
    for (size_t lead = 0; lead < 9; ++lead)
        for (size_t run = 0; run < 35; ++run)
            for (size_t o = 0; o < 4; ++o) {
                std::vector<unsigned char> text(lead, 'x');
                for (size_t i = 0; i < run; ++i) text.push_back(static_cast<unsigned char>(0x20 + (i * 7) % 0x5F));
                text.insert(text.end(), others[o], others[o] + other_lengths[o]);
                text.push_back('z');
                for (size_t room : {size_t{1}, size_t{3}, size_t{8}, lead + run + 1, size_t{44}, kMostRoom})
                    expect_same(text, room, "ASCII run");
            }
}

TEST(TextDecoder, RandomTextAsThePlainPathReadsIt) {
    std::mt19937 rng(20261221);
    const unsigned char alphabet[] = {'a', 'I', 'L', '-', '0', 0x00, 0x7F, 0x80, 0x8D, 0x8E, 0x8F, 0x90,
                                      0x9F, 0xA0, 0xA1, 0xB0, 0xDF, 0xE0, 0xFE, 0xFF, 0x21, 0x7E};
    for (int round = 0; round < 3000; ++round) {
        std::vector<unsigned char> text(rng() % 40);
        for (unsigned char &b : text) b = rng() % 3 ? alphabet[rng() % sizeof alphabet] : static_cast<uint8_t>(rng());
        expect_same(text, 1 + rng() % 48, "random");
    }
}

}  // namespace
