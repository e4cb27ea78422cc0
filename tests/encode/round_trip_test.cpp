// The round trips at every split of the input and a dense sample of output
// rooms, over random input with planted faults and form texts; every cell
// the forward module maps to a character comes back as the cell chosen for
// that character.
#include <gtest/gtest.h>

#include <random>

#include "tests/encode/round_trip.h"

namespace {

// The least output buffer of the front end, and rooms above it (the
// encode frame's, kReverseRoomLess fewer).
const size_t kRooms[] = {336, 337, 338, 339, 340, 341, 342, 343, 345, 347, 350, 353, 360, 400, 1 << 16};

TEST(RoundTrip, EucjpTextComesBack) {
    std::mt19937 rng(31);
    auto pick = [&rng](size_t n) { return static_cast<size_t>(rng() % n); };
    for (int round = 0; round < 500; ++round) {
        const std::string text = round_trip::eucjp_sample(pick, 4 + pick(24), pick(4) == 0);
        const bool utf8 = round % 2 == 1;
        for (size_t split = 0; split <= text.size(); ++split)
            for (size_t room : kRooms) {
                const std::string fault = round_trip::check_text_trip(text, utf8, split, room);
                ASSERT_EQ(fault, "") << "round " << round << (utf8 ? " UTF-8" : " UTF-16LE") << ", split " << split
                                     << ", room " << room;
            }
    }
}

TEST(RoundTrip, UnitsComeBack) {
    std::mt19937 rng(32);
    auto pick = [&rng](size_t n) { return static_cast<size_t>(rng() % n); };
    for (int round = 0; round < 500; ++round) {
        const std::string utf16 = round_trip::utf16_sample(pick, 4 + pick(24), pick(4) == 0);
        for (size_t split = 0; split <= utf16.size(); ++split)
            for (size_t room : kRooms) {
                const std::string fault = round_trip::check_units_trip(utf16, split, room);
                ASSERT_EQ(fault, "") << "round " << round << ", split " << split << ", room " << room;
            }
    }
}

// Every cell, there and back without flags: a chosen one is itself, any
// other the one chosen for its character.
TEST(RoundTrip, EveryCellComesBackAsTheChosenOne) {
    const round_trip::Cells &cells = round_trip::cells();
    std::string there, want;
    for (const auto &set : cells.chosen)
        for (const std::string &cell : set) there += cell;
    want = there;
    for (const auto &[cell, chosen] : cells.duplicates) {
        there += cell;
        want += chosen;
    }
    ASSERT_FALSE(cells.duplicates.empty());
    const round_trip::ForwardRun f = round_trip::forward_run(there, 0, false, there.size(), 1 << 16);
    ASSERT_EQ(f.outcome, ICV_CONVERTED);
    const FrameRun back = encode_run(Target::text, 0, encode::Source::utf16le, f.out);
    ASSERT_EQ(back.stop, encode::Stop::end) << back.consumed;
    ASSERT_EQ(back.out.size(), want.size());
    // The first cell that differs, named.
    for (size_t i = 0; i < want.size(); ++i)
        ASSERT_EQ(static_cast<unsigned char>(back.out[i]), static_cast<unsigned char>(want[i])) << "byte " << i;
}

// A few duplicates by name, each to the cell chosen: NEC row 13's signs
// that JIS X 0208 has too, and a Roman numeral of code set 3's IBM rows
// that NEC row 13 has.
TEST(RoundTrip, NamedDuplicatesComeBackAsTheChosenCell) {
    const struct {
        const char *what;
        std::string cell, chosen;
    } named[] = {
        {"the integral sign", "\xAD\xF2", "\xA2\xE9"},
        {"the square root sign", "\xAD\xF5", "\xA2\xE5"},
        {"Roman numeral one", "\x8F\xF3\xFD", "\xAD\xB5"},
        {"the chosen cell itself", "\xAD\xB5", "\xAD\xB5"},
    };
    for (const auto &n : named) {
        const round_trip::ForwardRun f = round_trip::forward_run(n.cell, 0, false, n.cell.size(), 1 << 16);
        const FrameRun back = encode_run(Target::text, 0, encode::Source::utf16le, f.out);
        EXPECT_EQ(back.out, n.chosen) << n.what;
    }
}

}  // namespace
