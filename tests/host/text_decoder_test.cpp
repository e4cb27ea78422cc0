// The block decoder of the front end against the plain path it replaces:
// the splitter eucjp_next_char and the module's own __get_eucwchar, one
// character at a time. Exhaustive over every code set and byte pair, and
// over every sequence of up to three bytes that the decoder can read as one
// character; every variant of the decoder the same, each on text long
// enough for its chunks. The text always ends at an inaccessible page, so a
// decoder that reads past it faults.
// ctest-labels: cpu_paths
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "eucjp/call_rules.h"
#include "wuk-iconv/eucjp_text.h"
#include "tests/support/every_variant.h"
#include "tests/support/loaded_module.h"
#include "tests/support/test_support.h"
#include "eucjp/text_decoder.h"
#include "tests/support/variant_choice.h"

namespace {

using eucjp::Decoded;
using eucjp::kTextDecoders;
using eucjp::TextDecoder;
using eucjp::Stop;

using Builder = wchar_t (*)(int, uint8_t, uint8_t);

Builder module_builder() { return fn<Builder>("__get_eucwchar"); }

// The plain path: what the block decoder must give for text[0..n).
constexpr size_t kMostRoom = 256;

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
        EXPECT_EQ(eucjp::text_length(value), static_cast<unsigned>(r));
        ref.consumed += static_cast<size_t>(r);
    }
    return ref;
}

std::string shown(const unsigned char *text, size_t n) {
    std::string bytes;
    for (size_t i = 0; i < n; ++i) {
        bytes += ' ';
        bytes += std::to_string(text[i]);
    }
    return bytes;
}

// A copy of text[0..n) that ends where the readable memory ends.
const unsigned char *at_page_end(const unsigned char *text, size_t n) {
    static GuardedBuffer page(4096);
    if (n > page.size()) std::abort();
    unsigned char *start = page.data() + page.size() - n;
    if (n > 0) std::memmove(start, text, n);
    return start;
}

// Same consumption, stop and values; room at most kMostRoom. Nothing is
// read past the text or written past the room given.
void expect_same(TextDecoder decode, const unsigned char *text, size_t n, size_t room, const char *what) {
    constexpr unsigned char kUntouched = 0xEE;
    unsigned char out[4 * kMostRoom + 64];
    std::memset(out, kUntouched, sizeof out);
    const Decoded d = decode(at_page_end(text, n), n, out, room);
    for (size_t i = 4 * room; i < sizeof out; ++i)
        ASSERT_EQ(out[i], kUntouched) << what << ": written past the room, at value " << i / 4;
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

void expect_same(TextDecoder decode, const std::vector<unsigned char> &text, size_t room, const char *what) {
    expect_same(decode, text.data(), text.size(), room, what);
}

// The tests below run once for each variant of the decoder.
class TextDecoderVariant : public EveryVariant<kTextDecoders> {
protected:
    TextDecoder decoder() const { return variant().fn; }
};

INSTANTIATE_TEST_SUITE_P(EachVariant, TextDecoderVariant, TextDecoderVariant::all(), TextDecoderVariant::param_name);

TEST(TextDecoder, BuildsWhatTheModuleBuildsForEveryCodeSetAndBytePair) {
    const Builder get = module_builder();
    for (int code_set = 0; code_set < 4; ++code_set)
        for (int first = 0; first < 0x100; ++first)
            for (int second = 0; second < 0x100; ++second) {
                const auto f = static_cast<uint8_t>(first), s = static_cast<uint8_t>(second);
                ASSERT_EQ(eucjp::build_value(code_set, f, s), static_cast<uint32_t>(get(code_set, f, s)))
                    << "code set " << code_set << ", " << first << " " << second;
            }
}

TEST_P(TextDecoderVariant, EveryByteAndBytePairAsThePlainPathReadsThem) {
    for (int a = 0; a < 0x100; ++a) {
        const unsigned char one[] = {static_cast<unsigned char>(a)};
        expect_same(decoder(), one, 1, 4, "one byte");
        for (int b = 0; b < 0x100; ++b) {
            const unsigned char text[] = {static_cast<unsigned char>(a), static_cast<unsigned char>(b), 'a'};
            expect_same(decoder(), text, 2, 4, "two bytes");
            expect_same(decoder(), text, 3, 4, "two bytes and ASCII");
        }
    }
}

TEST_P(TextDecoderVariant, EveryThreeByteSingleShiftSequence) {
    for (int b = 0; b < 0x100; ++b)
        for (int c = 0; c < 0x100; ++c) {
            const auto x = static_cast<unsigned char>(b), y = static_cast<unsigned char>(c);
            const unsigned char ss3[] = {0x8F, x, y}, ss2[] = {0x8E, x, y};
            expect_same(decoder(), ss3, 3, 4, "8F and two bytes");
            expect_same(decoder(), ss2, 3, 4, "8E and two bytes");
        }
}

// The C1 controls and the two bytes that stay invalid, as values.
TEST_P(TextDecoderVariant, LoneC1BytesAreTheirEightBitValues) {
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
        const Decoded d = decoder()(at_page_end(&c.byte, 1), 1, out, 1);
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
TEST_P(TextDecoderVariant, AsciiRunsAtEveryAlignmentLengthAndRoom) {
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
                    expect_same(decoder(), text, room, "ASCII run");
            }
}

TEST_P(TextDecoderVariant, RandomTextAsThePlainPathReadsIt) {
    std::mt19937 rng(20261221);
    const unsigned char alphabet[] = {'a', 'I', 'L', '-', '0', 0x00, 0x7F, 0x80, 0x8D, 0x8E, 0x8F, 0x90,
                                      0x9F, 0xA0, 0xA1, 0xB0, 0xDF, 0xE0, 0xFE, 0xFF, 0x21, 0x7E};
    for (int round = 0; round < 3000; ++round) {
        std::vector<unsigned char> text(rng() % 40);
        for (unsigned char &b : text) b = rng() % 3 ? alphabet[rng() % sizeof alphabet] : static_cast<uint8_t>(rng());
        expect_same(decoder(), text, 1 + rng() % 48, "random");
    }
}

// Chunk-sized text: ASCII and JIS X 0208 runs of every length up to past a
// chunk, at every offset, with a pair cut by each chunk edge, and each
// other form (and each bad sequence) placed among them, under rooms that
// end inside, at and past a chunk.
TEST_P(TextDecoderVariant, MixedTextAcrossChunkEdges) {
    const std::vector<std::vector<unsigned char>> others = {
        {},           {0x8E, 0xB6}, {0x8F, 0xB0, 0xA1}, {0x85},       {0xA0},       {0xFF},
        {0xB0, 'a'},  {0x8E, 'a'},  {0x8F, 0xB0, 'a'},  {0xB0, 0x85}, {0xB0, 0xA0}, {0xB0, 0xFF}};
    for (size_t offset = 0; offset < 34; ++offset)
        for (size_t kanji = 0; kanji < 20; ++kanji)
            for (const auto &other : others) {
                std::vector<unsigned char> text;
                for (size_t i = 0; i < offset; ++i) text.push_back(static_cast<unsigned char>('A' + i % 26));
                for (size_t j = 0; j < kanji; ++j) {
                    text.push_back(static_cast<unsigned char>(0xA1 + (j * 5) % 0x5E));
                    text.push_back(static_cast<unsigned char>(0xFE - (j * 3) % 0x5E));
                }
                text.insert(text.end(), other.begin(), other.end());
                for (size_t i = 0; i < 40; ++i) text.push_back(i % 3 ? 'q' : 0xC8);
                for (size_t room : {size_t{15}, size_t{16}, size_t{31}, size_t{32}, size_t{33}, size_t{47}, kMostRoom})
                    expect_same(decoder(), text, room, "mixed");
            }
}

// Long random text, mostly ASCII and pairs so that whole chunks are taken,
// cut at every length.
TEST_P(TextDecoderVariant, LongRandomTextAsThePlainPathReadsIt) {
    std::mt19937 rng(1221);
    const unsigned char rare[] = {0x00, 0x7F, 0x80, 0x8D, 0x8E, 0x8F, 0x90, 0x9F, 0xA0, 0xFF};
    for (int round = 0; round < 2000; ++round) {
        std::vector<unsigned char> text(rng() % 200);
        const unsigned bad_odds = 1 + rng() % 300;
        for (unsigned char &b : text) {
            const unsigned r = rng();
            if (r % bad_odds == 0) b = rare[rng() % sizeof rare];
            else if (r % 7 < 3) b = static_cast<unsigned char>(0x20 + r % 0x5F);
            else b = static_cast<unsigned char>(0xA1 + (r >> 8) % 0x5E);
        }
        expect_same(decoder(), text, 1 + rng() % kMostRoom, "long random");
    }
}

// The load-time choice as a function of the feature bits: the vector
// decoder only where AVX2 may run and popcnt is there too.
TEST(TextDecoderChoice, FollowsTheFeatureBits) {
    const ChoiceCase cases[] = {
        {"nothing", {false, false, false, false, false, false}, "scalar"},
        {"SSE2 and POPCNT", {true, true, false, false, false, false}, "scalar"},
        {"AVX without AVX2", {true, true, true, false, true, false}, "scalar"},
        {"AVX2 without the OS saving YMM", {true, true, true, true, false, false}, "scalar"},
        {"AVX2 without AVX", {true, true, false, true, true, false}, "scalar"},
        {"AVX2 with the OS's support, no POPCNT", {true, false, true, true, true, false}, "scalar"},
        {"AVX2 with the OS's support and POPCNT", {true, true, true, true, true, false}, "avx2"},
    };
    expect_choices<kTextDecoders>(cases);
}

// The resolver's choice on this CPU (WUK_EXPECT_TEXT_DECODER under the
// emulated CPUs of the test command).
TEST(TextDecoderChoice, ResolverPicksTheBestThisCpuRuns) {
    expect_resolver_pick<kTextDecoders>(wuk_pick_text_decoder(), "WUK_EXPECT_TEXT_DECODER");
}

// The mask of second bytes against the plain walk over the chunk: every
// 16-bit mask and its shifts to the top of the 32.
TEST(TextChunks, SecondBytesAsAWalkFindsThem) {
    auto walk = [](uint32_t high) {
        uint32_t second = 0;
        for (unsigned p = 0; p < 32; ++p)
            if ((high >> p) & 1) {
                if (p + 1 < 32) second |= 1u << (p + 1);
                ++p;  // the second byte, whatever it is
            }
        return second;
    };
    for (uint32_t m = 0; m < 0x10000; ++m)
        for (unsigned shift : {0u, 1u, 15u, 16u})
            ASSERT_EQ(eucjp::second_bytes(m << shift), walk(m << shift)) << std::hex << (m << shift);
    std::mt19937 rng(7);
    for (int i = 0; i < 200000; ++i) {
        const uint32_t m = static_cast<uint32_t>(rng()) | static_cast<uint32_t>(rng());
        ASSERT_EQ(eucjp::second_bytes(m), walk(m)) << std::hex << m;
    }
}

}  // namespace

namespace {

// A value's bytes as text are the bytes it was built from, for every
// character the decoder can give, and as many as its length as text.
TEST(CallRules, TextBytesAreTheBytesAValueWasBuiltFrom) {
    auto expect_bytes = [](int code_set, int first, int second, std::vector<unsigned char> text) {
        const uint32_t v = eucjp::build_value(code_set, static_cast<uint8_t>(first), static_cast<uint8_t>(second));
        unsigned char bytes[3];
        const unsigned n = eucjp::text_bytes(v, bytes);
        ASSERT_EQ(n, text.size()) << std::hex << v;
        ASSERT_EQ(n, eucjp::text_length(v)) << std::hex << v;
        ASSERT_EQ(std::vector<unsigned char>(bytes, bytes + n), text) << std::hex << v;
    };
    for (int b = 0; b < 0xA0; ++b)
        if (b < 0x80 || eucjp::c1_control(static_cast<uint8_t>(b)))
            expect_bytes(0, b, 0, {static_cast<unsigned char>(b)});
    for (int first = 0xA1; first <= 0xFE; ++first) {
        const auto f = static_cast<unsigned char>(first);
        expect_bytes(2, first, 0, {0x8E, f});
        for (int second = 0xA1; second <= 0xFE; ++second) {
            const auto s = static_cast<unsigned char>(second);
            expect_bytes(1, first, second, {f, s});
            expect_bytes(3, first, second, {0x8F, f, s});
        }
    }
}

// The first unmapped value of a span, as the probe finds it, against a
// conversion of each value on its own; over spans with none, one or
// several unmapped values at random places, longer than one probe.
TEST(CallRules, FirstUnmappedIsTheFirstValueTheModuleCannotMap) {
    const icv_module &m = loaded_module();
    Descriptor cd(FLAG_NON_IDENTICAL_REPLACE_HEX);
    auto unmapped_alone = [&](uint32_t v) {
        icv_state probe = *cd.cd;
        probe.behavior = FLAG_NON_IDENTICAL_DISCARD;
        probe.non_identical_count = 0;
        char out[8];
        char *in = reinterpret_cast<char *>(&v), *o = out;
        size_t inleft = 4, outleft = sizeof out;
        m.iconv(&probe, &in, &inleft, &o, &outleft);
        return probe.non_identical_count != 0;
    };
    const uint32_t mapped[] = {'a', 0x30002422, 0x10000036, 0x20003021, 0x9F};
    const uint32_t unmapped[] = {eucjp::build_value(1, 0xA9, 0xA1), eucjp::build_value(2, 0xE0, 0),
                                 eucjp::build_value(3, 0xA1, 0xA1)};
    for (uint32_t v : mapped) ASSERT_FALSE(unmapped_alone(v)) << std::hex << v;
    for (uint32_t v : unmapped) ASSERT_TRUE(unmapped_alone(v)) << std::hex << v;
    std::mt19937 rng(23);
    for (int round = 0; round < 300; ++round) {
        std::vector<uint32_t> values(1 + rng() % 700);
        for (uint32_t &v : values) v = mapped[rng() % std::size(mapped)];
        const int cells = static_cast<int>(rng() % 4);
        for (int k = 0; k < cells; ++k) values[rng() % values.size()] = unmapped[rng() % std::size(unmapped)];
        size_t want = values.size();
        for (size_t i = 0; i < values.size() && want == values.size(); ++i)
            if (unmapped_alone(values[i])) want = i;
        EXPECT_EQ(eucjp::first_unmapped(m.iconv, *cd.cd, reinterpret_cast<const unsigned char *>(values.data()),
                                            values.size()),
                  want)
            << "round " << round;
    }
}

}  // namespace
