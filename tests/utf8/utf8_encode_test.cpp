// The UTF-8 encoders, each that this CPU runs against the plain
// one: the same units stored, the same bytes, nothing written past the
// output's end, for every unit in every place of a step and at the output's
// end, for random mixes of the three lengths at every output room, and for
// long stretches encoded block after block at every block room. And the
// encoder chosen from the CPU's feature bits.
// ctest-labels: cpu_paths
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "tests/support/every_variant.h"
#include "utf8/utf8_encode.h"
#include "tests/support/variant_choice.h"

namespace {

using wuk_utf8::Encoded;
using wuk_utf8::NamedUtf8Encoder;
using wuk_utf8::Utf8Encoder;

constexpr unsigned char kGuard = 0xA5;
constexpr size_t kGuardBytes = 8;

std::vector<unsigned char> as_utf16le(const std::vector<uint16_t> &units) {
    std::vector<unsigned char> bytes;
    for (uint16_t u : units) {
        bytes.push_back(static_cast<unsigned char>(u));
        bytes.push_back(static_cast<unsigned char>(u >> 8));
    }
    return bytes;
}

// Both encoders into `room` bytes (guard bytes behind them); false with a
// message at the first difference.
testing::AssertionResult same_as_plain(Utf8Encoder encode, const std::vector<uint16_t> &units, size_t room) {
    const std::vector<unsigned char> utf16 = as_utf16le(units);
    std::vector<unsigned char> plain(room + kGuardBytes, kGuard), fast(room + kGuardBytes, kGuard);
    const Encoded p = wuk_utf8::utf8_plain(utf16.data(), units.size(), plain.data(), plain.data() + room);
    const Encoded f = encode(utf16.data(), units.size(), fast.data(), fast.data() + room);
    const size_t p_bytes = static_cast<size_t>(p.out - plain.data()), f_bytes = static_cast<size_t>(f.out - fast.data());
    if (f.units != p.units || f_bytes != p_bytes)
        return testing::AssertionFailure() << "room " << room << ": fast stored " << f.units << " units in " << f_bytes
                                           << " bytes, plain " << p.units << " in " << p_bytes;
    if (!std::equal(plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(p_bytes), fast.begin()))
        return testing::AssertionFailure() << "room " << room << ": other bytes";
    for (size_t k = room; k < room + kGuardBytes; ++k)
        if (fast[k] != kGuard) return testing::AssertionFailure() << "room " << room << ": byte " << k << " written";
    return testing::AssertionSuccess();
}

size_t utf8_length(const std::vector<uint16_t> &units) {
    size_t n = 0;
    for (uint16_t u : units) n += u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
    return n;
}

// The plain encoder's bytes for a few units of each length, at the output
// limits of each: the reference itself must be right.
TEST(Utf8Encode, PlainEncoderBytes) {
    struct Case {
        std::vector<uint16_t> units;
        size_t room;
        size_t stored;
        std::string bytes;
    };
    const Case cases[] = {
        {{0x41, 0x7F}, 8, 2, "\x41\x7F"},
        {{0x80, 0x7FF}, 8, 2, "\xC2\x80\xDF\xBF"},
        {{0x800, 0x3042, 0xFFFF}, 16, 3, "\xE0\xA0\x80\xE3\x81\x82\xEF\xBF\xBF"},
        {{0x41, 0xE9, 0x65E5}, 5, 2, "\x41\xC3\xA9"},
        {{0x65E5, 0x41}, 2, 0, ""},
        {{0xE9}, 1, 0, ""},
        {{0x41}, 0, 0, ""},
    };
    for (const Case &c : cases) {
        const std::vector<unsigned char> utf16 = as_utf16le(c.units);
        std::vector<unsigned char> out(c.room + 1);
        const Encoded e = wuk_utf8::utf8_plain(utf16.data(), c.units.size(), out.data(), out.data() + c.room);
        EXPECT_EQ(e.units, c.stored);
        EXPECT_EQ(std::string(out.data(), e.out), c.bytes);
    }
}

// The tests below run once for each variant this CPU runs but the
// reference they are held to.
class Utf8Variant : public EveryVariant<wuk_utf8::kUtf8Encoders> {};

INSTANTIATE_TEST_SUITE_P(EachVariant, Utf8Variant, testing::Range<size_t>(1, std::size(wuk_utf8::kUtf8Encoders)),
                         Utf8Variant::param_name);

// Each unit in each place of a run of 20 (two steps of eight and a tail)
// amid ASCII, which takes the ASCII step unless the unit spoils it, and
// amid kanji; with room for all, and as the last unit with the room ending
// inside it or just after it.
TEST_P(Utf8Variant, EveryUnitInEveryPlace) {
    constexpr size_t kRun = 20;
    const NamedUtf8Encoder &variant = this->variant();
    for (uint16_t background : {uint16_t{'a'}, uint16_t{0x65E5}}) {
        for (uint32_t u = 0; u <= 0xFFFF; ++u) {
            std::vector<uint16_t> units(kRun, background);
            for (size_t place = 0; place < kRun; ++place) {
                units[place] = static_cast<uint16_t>(u);
                ASSERT_TRUE(same_as_plain(variant.fn, units, 3 * kRun)) << variant.name << ": unit " << u << " at " << place << " amid " << background;
                units[place] = background;
            }
            units[kRun - 1] = static_cast<uint16_t>(u);
            const size_t total = utf8_length(units);
            for (size_t room = total - 6; room <= total + 4; ++room)
                ASSERT_TRUE(same_as_plain(variant.fn, units, room)) << variant.name << ": unit " << u << " last amid " << background;
        }
    }
}

// The widest step of a variant (AVX-512's and the AVX2 mixed-text one's:
// sixty-four units, and an ASCII test over all of them), and the output
// room it takes (AVX-512's; the AVX2 one takes less).
constexpr size_t kWidestStep = 64;
constexpr size_t kWidestStepRoom = 208;

// Units at the edges of the three lengths, U+0000 among them (a zero byte
// the encoder must keep), each in each place of a run of two widest steps
// and a tail: amid ASCII, where one unit spoils the all-ASCII step; amid
// U+0000, whose words are zero throughout; amid two-byte units and amid
// kanji. With room for all, and as the last unit with the room ending
// inside it or just after it.
TEST_P(Utf8Variant, LengthEdgesInEveryPlaceOfTheWidestStep) {
    constexpr size_t kRun = 2 * kWidestStep + 20;
    const NamedUtf8Encoder &variant = this->variant();
    const uint16_t edges[] = {0x0000, 0x0001, 0x007F, 0x0080, 0x00FF, 0x0100, 0x07FF,
                              0x0800, 0x0FFF, 0x1000, 0x3042, 0xD800, 0xFEFF, 0xFFFF};
    for (uint16_t background : {uint16_t{'a'}, uint16_t{0}, uint16_t{0xE9}, uint16_t{0x65E5}}) {
        for (uint16_t u : edges) {
            std::vector<uint16_t> units(kRun, background);
            for (size_t place = 0; place < kRun; ++place) {
                units[place] = u;
                ASSERT_TRUE(same_as_plain(variant.fn, units, 3 * kRun))
                    << variant.name << ": unit " << u << " at " << place << " amid " << background;
                units[place] = background;
            }
            units[kRun - 1] = u;
            const size_t total = utf8_length(units);
            for (size_t room = total - 6; room <= total + 4; ++room)
                ASSERT_TRUE(same_as_plain(variant.fn, units, room))
                    << variant.name << ": unit " << u << " last amid " << background;
        }
    }
}

// Random mixes of one-, two- and three-byte units, in runs of each length
// as text has them and shuffled, at every room from none to all.
TEST_P(Utf8Variant, RandomMixesAtEveryRoom) {
    const NamedUtf8Encoder &variant = this->variant();
    std::mt19937 rng(17);
    auto unit_of_length = [&rng](unsigned length) {
        switch (length) {
        case 0: return static_cast<uint16_t>(rng() % 0x80);
        case 1: return static_cast<uint16_t>(0x80 + rng() % 0x780);
        default: return static_cast<uint16_t>(0x800 + rng() % 0xF800);
        }
    };
    for (int round = 0; round < 400; ++round) {
        std::vector<uint16_t> units;
        const size_t n = rng() % (2 * kWidestStep + 40);
        const bool runs = round % 2 == 0;
        unsigned length = rng() % 3;
        while (units.size() < n) {
            if (!runs || rng() % 6 == 0) length = rng() % 3;
            units.push_back(unit_of_length(length));
        }
        const size_t total = utf8_length(units);
        for (size_t room = 0; room <= total + 4; ++room)
                ASSERT_TRUE(same_as_plain(variant.fn, units, room)) << variant.name << ": round " << round;
    }
}

// A long stretch of units encoded block after block into a block of fixed
// room, each call taking up where the last stopped, as the host library's
// runs hand their output on: for every room from one unit's worth up to
// past two of the widest steps, each block edge falls at every place in a step and inside
// every length of unit; each call stores what the plain one stores, and the
// blocks joined are the plain encoding of the whole.
TEST_P(Utf8Variant, BlockAfterBlock) {
    const NamedUtf8Encoder &variant = this->variant();
    std::mt19937 rng(29);
    for (int round = 0; round < 40; ++round) {
        std::vector<uint16_t> units(100 + rng() % 400);
        const unsigned mix = round % 4;  // ASCII with some kanji, kanji, all three in runs, all three mixed
        for (uint16_t &u : units) {
            const unsigned pick = mix == 0 ? (rng() % 8 == 0 ? 2 : 0) : mix == 1 ? 2 : rng() % 3;
            u = pick == 0 ? static_cast<uint16_t>(rng() % 0x80)
                : pick == 1 ? static_cast<uint16_t>(0x80 + rng() % 0x780)
                            : static_cast<uint16_t>(0x800 + rng() % 0xF800);
        }
        if (mix == 2) std::sort(units.begin(), units.end());  // runs of each length
        const std::vector<unsigned char> utf16 = as_utf16le(units);
        std::vector<unsigned char> whole(3 * units.size());
        const Encoded all = wuk_utf8::utf8_plain(utf16.data(), units.size(), whole.data(), whole.data() + whole.size());
        ASSERT_EQ(all.units, units.size());
        for (size_t room = 3; room <= 2 * kWidestStepRoom + 16; ++room) {
            std::vector<unsigned char> joined, block(room + kGuardBytes);
            size_t done = 0;
            while (done < units.size()) {
                std::fill(block.begin(), block.end(), kGuard);
                const Encoded e = variant.fn(utf16.data() + 2 * done, units.size() - done, block.data(), block.data() + room);
                ASSERT_GT(e.units, 0u) << variant.name << ": room " << room << " stores nothing at unit " << done;
                for (size_t k = room; k < block.size(); ++k)
                    ASSERT_EQ(block[k], kGuard) << variant.name << ": room " << room << ", byte " << k << " written";
                const std::vector<uint16_t> rest(units.begin() + static_cast<std::ptrdiff_t>(done), units.end());
                ASSERT_TRUE(same_as_plain(variant.fn, rest, room)) << variant.name << ": round " << round << " at unit " << done;
                joined.insert(joined.end(), block.data(), e.out);
                done += e.units;
            }
            ASSERT_TRUE(std::equal(joined.begin(), joined.end(), whole.data(), all.out) &&
                        joined.size() == static_cast<size_t>(all.out - whole.data()))
                << variant.name << ": round " << round << ", room " << room;
        }
    }
}

TEST(Utf8EncoderChoice, FollowsTheFeatureBits) {
    const ChoiceCase cases[] = {
        {"nothing", {false, false, false, false, false, false}, "fast"},
        {"SSE2", {true, true, false, false, false, false}, "fast"},
        {"SSSE3", {true, true, false, false, false, true}, "ssse3"},
        {"AVX2 without the OS saving YMM", {true, true, true, true, false, true}, "ssse3"},
        {"AVX2 without AVX", {true, true, false, true, true, true}, "ssse3"},
        {"AVX2 with the OS's support", {true, true, true, true, true, true}, "avx2_mixed"},
        {"AVX-512 F, BW, VL, VBMI2 with the OS's support", {true, true, true, true, true, true, true, true, true, true, true},
         "avx512"},
        {"the same without VBMI2", {true, true, true, true, true, true, true, true, true, false, true}, "avx2_mixed"},
        {"the same without VL", {true, true, true, true, true, true, true, true, false, true, true}, "avx2_mixed"},
        {"the same without F", {true, true, true, true, true, true, false, true, true, true, true}, "avx2_mixed"},
        {"the same without BW", {true, true, true, true, true, true, true, false, true, true, true}, "avx2_mixed"},
        {"the same without the OS saving ZMM", {true, true, true, true, true, true, true, true, true, true, false},
         "avx2_mixed"},
        {"the same without the OS saving YMM", {true, true, true, true, false, true, true, true, true, true, true},
         "ssse3"},
        {"the same without POPCNT", {true, false, true, true, true, true, true, true, true, true, true}, "avx2_mixed"},
    };
    expect_choices<wuk_utf8::kUtf8Encoders>(cases);
}

// The resolver's choice on this CPU (WUK_EXPECT_UTF8_ENCODER under the
// emulated CPUs of the test command).
TEST(Utf8EncoderChoice, ResolverPicksTheBestThisCpuRuns) {
    expect_resolver_pick<wuk_utf8::kUtf8Encoders>(wuk_pick_utf8_encoder(), "WUK_EXPECT_UTF8_ENCODER");
}

}  // namespace
