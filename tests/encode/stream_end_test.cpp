// icv_convert_stream at the end of its stream: a character cut there is
// the illegal-input policy's on its bytes only where the options say that
// the stream's end is the input's (input_ends); by default (a caller that
// may give more, as a decoder keeping the tail for its next call does) it
// stays a conversion error unless FLAG_REPLACE_INVALID replaces it.
#include <gtest/gtest.h>

#include <string>

#include "tests/encode/round_trip.h"

namespace {

constexpr uint32_t kHex = round_trip::kHex;

std::string u16(const std::string &ascii) {
    std::string s;
    for (char c : ascii) s += {c, '\0'};
    return s;
}

struct Case {
    const char *what;
    int input;
    uint32_t flags;
    bool input_ends;
    std::string in;
    std::string out;
    int outcome = ICV_CONVERTED;
    uint64_t incomplete_tails = 0;
    uint64_t irreversible = 0;
};

const Case kCases[] = {
    {"text, forms", ICV_CONVERT_EUCJP, kHex, true, "ab\x8F\xB0", u16("abIL--8FIL--B0"), ICV_CONVERTED, 1},
    {"text, forms by default", ICV_CONVERT_EUCJP, kHex, false, "ab\x8F\xB0", u16("ab"), ICV_CONVERSION_ERROR},
    {"text, discarded", ICV_CONVERT_EUCJP, FLAG_ILLEGAL_DISCARD, true, "ab\xA4", u16("ab"), ICV_CONVERTED, 1},
    {"text, discard by default", ICV_CONVERT_EUCJP, FLAG_ILLEGAL_DISCARD, false, "ab\xA4", u16("ab"),
     ICV_CONVERSION_ERROR},
    {"text, replaced either way", ICV_CONVERT_EUCJP, FLAG_REPLACE_INVALID, false, "ab\xA4",
     u16("ab") + "\xFD\xFF", ICV_CONVERTED, 1, 1},
    {"text, no flag", ICV_CONVERT_EUCJP, 0, true, "ab\xA4", u16("ab"), ICV_CONVERSION_ERROR},
    {"UTF-8, forms", ICV_CONVERT_FROM_UTF8, kHex, true, "ab\xE3\x81", "abIL--E3IL--81"},
    {"UTF-8, forms by default", ICV_CONVERT_FROM_UTF8, kHex, false, "ab\xE3\x81", "ab", ICV_CONVERSION_ERROR},
    {"UTF-16LE, forms", ICV_CONVERT_FROM_UTF16LE, kHex, true, u16("a") + "\x3D\xD8", "aIL--3DIL--D8"},
    {"UTF-16LE, forms by default", ICV_CONVERT_FROM_UTF16LE, kHex, false, u16("a") + "c", "a", ICV_CONVERSION_ERROR},
};

TEST(StreamEnd, CutTailByTheOptions) {
    for (const Case &c : kCases) {
        const bool back = c.input != ICV_CONVERT_EUCJP;
        icv_convert_options o;
        icv_convert_default_options(&o);
        o.input = c.input;
        o.flags = c.flags;
        o.input_ends = c.input_ends;
        o.read_size = 1;  // the tail arrives alone
        round_trip::SplitFeed feed{c.in, c.in.size()};
        icv_convert_report report;
        icv_convert_stream(back ? &reverse_module(Target::text) : &forward_module(), &o, round_trip::read_split,
                           round_trip::write_split, &feed, &report);
        EXPECT_EQ(feed.out, c.out) << c.what;
        EXPECT_EQ(report.outcome, c.outcome) << c.what << ": " << report.error;
        EXPECT_EQ(report.incomplete_tails, c.incomplete_tails) << c.what;
        EXPECT_EQ(report.irreversible, c.irreversible) << c.what;
    }
}

}  // namespace
