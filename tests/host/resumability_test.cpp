// Property: converting in pieces equals converting whole. Generated inputs
// mix every code set, unmapped cells, illegal values, hex forms, NULs and
// tails; generated flag words mix every behaviour. Each input is converted
// once with ample room and then in random pieces of input and output room.
// ctest-labels: cpu_paths
#include <gtest/gtest.h>

#include <random>

#include "tests/support/conversion_driver.h"
#include "tests/support/loaded_module.h"
#include "tests/support/test_support.h"

namespace {

uint32_t random_value(std::mt19937 &rng) {
    auto pick = [&](uint32_t lo, uint32_t hi) { return std::uniform_int_distribution<uint32_t>(lo, hi)(rng); };
    const uint32_t ignored_bits = pick(0, 3) == 0 ? (pick(0, 0x7F) << 21 | pick(0, 3) << 30) : 0;
    switch (pick(0, 9)) {
    case 0: return pick(0x20, 0x7E) | ignored_bits;                                   // ASCII
    case 1: return pick(0x80, 0xFF);                                                  // 8-bit
    case 2: return 0x30000000 | pick(0x21, 0x7E) << 7 | pick(0x21, 0x7E) | ignored_bits;  // JIS X 0208
    case 3: return 0x10000000 | pick(0x21, 0x7E) | ignored_bits;                      // katakana
    case 4: return 0x20000000 | pick(0x21, 0x7E) << 7 | pick(0x21, 0x7E) | ignored_bits;  // JIS X 0212
    case 5: return 0x300014A1;                                                        // unmapped
    case 6: return pick(0, 1) ? 0x30000000 | pick(0, 0x3FFF) : pick(0, 0xFFFFFFFF);    // often illegal
    case 7: return 0;                                                                 // NUL
    default: return pick(0, 1) ? 0x49 : 0x4E;                                         // may start a form
    }
}

Bytes random_input(std::mt19937 &rng) {
    Bytes input;
    const int count = std::uniform_int_distribution<int>(0, 24)(rng);
    const char *forms[] = {"IL--", "NI--"};
    const char digits[] = "0123456789ABCDEFa";
    for (int i = 0; i < count; ++i) {
        if (std::uniform_int_distribution<int>(0, 6)(rng) == 0) {
            // A hex form, sometimes malformed.
            const char *prefix = forms[rng() % 2];
            const Bytes f = units({uint32_t(prefix[0]), uint32_t(prefix[1]), 0x2D, 0x2D, uint32_t(digits[rng() % 17]),
                                   uint32_t(digits[rng() % 17])});
            input.insert(input.end(), f.begin(), f.end());
        } else {
            const Bytes v = units({random_value(rng)});
            input.insert(input.end(), v.begin(), v.end());
        }
    }
    const int tail = std::uniform_int_distribution<int>(0, 4)(rng) == 0 ? std::uniform_int_distribution<int>(1, 3)(rng) : 0;
    for (int i = 0; i < tail; ++i) input.push_back(static_cast<uint8_t>(rng()));
    return input;
}

uint32_t random_flags(std::mt19937 &rng) {
    const uint32_t bits[] = {FLAG_REPLACE_INVALID,           FLAG_ILLEGAL_DISCARD,           FLAG_ILLEGAL_REPLACE_HEX,
                             FLAG_ILLEGAL_RESTORE_HEX,       FLAG_NON_IDENTICAL_DISCARD,     FLAG_NON_IDENTICAL_REPLACE_HEX,
                             FLAG_NON_IDENTICAL_RESTORE_HEX, FLAG_NON_IDENTICAL_TRANSLITERATE, FLAG_KEEP_NUL};
    uint32_t flags = 0;
    for (uint32_t b : bits)
        if (rng() % 3 == 0) flags |= b;
    return flags;
}

TEST(Resumability, PiecesEqualWhole) {
    std::mt19937 rng(20261220);
    const icv_module &m = loaded_module();
    for (int round = 0; round < 3000; ++round) {
        const Bytes input = random_input(rng);
        const uint32_t flags = random_flags(rng);
        SCOPED_TRACE("round " + std::to_string(round) + " flags " + std::to_string(flags) + " input " + hex(input));

        Descriptor whole_cd(static_cast<int>(flags));
        const Outcome whole = convert_whole(m.iconv, whole_cd.cd, input);
        ASSERT_EQ(whole.fault, "");
        ASSERT_TRUE(whole.error == 0 || whole.error == EILSEQ || whole.error == EINVAL) << whole.error;

        // Input cuts anywhere, unless a cut can change what a call sees (a
        // replaced tail, a hex form split between calls): then only at
        // value boundaries, or not at all.
        std::vector<size_t> cuts;
        const bool restore = (flags & FLAG_MASK_RESTORE) != 0;
        const size_t step = (flags & FLAG_REPLACE_INVALID) ? 4 : 1;
        for (size_t at = 0; !restore && at < input.size(); at += step)
            if (rng() % 8 == 0) cuts.push_back(at);
        cuts.push_back(input.size());

        Descriptor pieces_cd(static_cast<int>(flags));
        const Outcome pieces = convert_pieces(m.iconv, pieces_cd.cd, input, cuts, [&] { return size_t(rng() % 30); });
        ASSERT_EQ(pieces.fault, "");
        EXPECT_EQ(hex(pieces.output), hex(whole.output));
        EXPECT_EQ(pieces.consumed, whole.consumed);
        EXPECT_EQ(pieces.error, whole.error);
        // A character counted before its output ran out is counted again
        // when it is retried; without E2BIG the counts agree.
        if (!pieces.saw_e2big) {
            EXPECT_EQ(pieces_cd->non_identical_count, whole_cd->non_identical_count);
        } else {
            EXPECT_GE(pieces_cd->non_identical_count, whole_cd->non_identical_count);
        }
    }
}

}  // namespace
