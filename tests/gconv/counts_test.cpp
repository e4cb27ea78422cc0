// What iconv(3) returns: each irreversible character counted once, the same
// into every target, and the count icvconv gives for the same input and
// options; a call longer than the step's own buffer, with room for all of
// its output, converts all of it.
// ctest-labels: cpu_paths
#include <gtest/gtest.h>

#include <cerrno>
#include <random>
#include <string>
#include <vector>

#include "tests/gconv/gconv_support.h"

using namespace gconv_test;

namespace {

const char *const kEveryTarget[] = {"UTF-16LE", "UTF-8", "UTF-16BE", "UCS-4", "SHIFT_JIS", "ISO-2022-JP"};
// Those that can carry U+FFFD.
const char *const kUnicodeTargets[] = {"UTF-16LE", "UTF-8", "UTF-16BE", "UCS-4"};

// One call with room for everything: its result and the input left.
struct OneCall {
    size_t result;
    int error;
    size_t left;
    std::string out;
};
OneCall one_call(const char *to, const std::string &from, const std::string &input) {
    iconv_t cd = iconv_open(to, from.c_str());
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << from << " to " << to;
    if (cd == reinterpret_cast<iconv_t>(-1)) return {0, EINVAL, input.size(), ""};
    std::string buffer(input.size() * 48 + 64, '\0');
    char *in = const_cast<char *>(input.data()), *out = buffer.data();
    size_t inleft = input.size(), outleft = buffer.size();
    errno = 0;
    const size_t n = iconv(cd, &in, &inleft, &out, &outleft);
    const int error = n == static_cast<size_t>(-1) ? errno : 0;
    iconv_close(cd);
    return {n, error, inleft, buffer.substr(0, static_cast<size_t>(out - buffer.data()))};
}

}  // namespace

TEST(GconvCounts, OneCountIntoEveryTarget) {
    struct Case {
        const char *name;
        bool text;
        const VariantCase &variant;
        std::string input;
        bool unicode_only;  // U+FFFD in the output
    };
    const VariantCase &plain = kVariantCases[0], &replace = kVariantCases[1], &hex = kVariantCases[2];
    std::string cells = "a", values = value_bytes({'a'});
    for (int i = 0; i < 1000; ++i) {
        cells += bytes({0xA9, 0xA1 + i % 90});
        values += value_bytes({eucjp::build_value(1, 0xA9, static_cast<uint8_t>(0xA1 + i % 90))});
    }
    std::vector<Case> cases = {
        {"1000 cells as forms", true, hex, cells, false},
        {"1000 values as forms", false, hex, values, false},
        {"1000 cells as U+FFFD", true, plain, cells, true},
        {"illegal values as four U+FFFD", false, replace, value_bytes({'a', 0x40000080u, 'b', 0x7FFFFFFFu}), true},
        {"invalid bytes as U+FFFD", true, replace, bytes({'a', 0xA0, 'b', 0xFF, 0xA9, 0xA1}), true},
    };
    // Random input with planted faults, cut where its first fault stops it.
    std::mt19937 rng(31);
    for (bool text : {true, false})
        for (const VariantCase *v : {&plain, &replace, &hex}) {
            std::string input = text ? random_text(rng, 3000) : random_process_code(rng, 3000);
            const Expected e = oracle(input, text, v->flags);
            if (e.error != 0) input.resize(e.position);
            cases.push_back({"random", text, *v, input, true});
        }
    for (const Case &c : cases) {
        const std::string from = source_name(c.text, c.variant.suffix);
        const Expected want = oracle(c.input, c.text, c.variant.flags);
        ASSERT_EQ(want.error, 0) << c.name;
        for (const char *to : kEveryTarget) {
            if (c.unicode_only && std::find(std::begin(kUnicodeTargets), std::end(kUnicodeTargets), std::string(to)) ==
                                      std::end(kUnicodeTargets))
                continue;
            const OneCall got = one_call(to, from, c.input);
            EXPECT_EQ(got.error, 0) << c.name << " " << from << " to " << to;
            EXPECT_EQ(got.left, 0u) << c.name << " " << from << " to " << to;
            EXPECT_EQ(got.result, want.irreversible) << c.name << " " << from << " to " << to;
        }
    }
}

// //IGNORE drops invalid bytes uncounted, as glibc's EUC-JP-MS does, and
// counts a dropped unmapped cell, as icvconv -c does.
TEST(GconvCounts, IgnoreCountsAsEucJpMsAndIcvconv) {
    const std::string invalid = bytes({'a', 0xFF, 'b', 0xA0, 'c'});
    const std::string unmapped = bytes({'a', 0xA9, 0xA1, 'b', 0xFF, 'c'});
    for (const char *to : kEveryTarget) {
        const std::string ignoring = std::string(to) + "//IGNORE";
        const OneCall peer = one_call(ignoring.c_str(), "EUC-JP-MS", invalid);
        const OneCall ours = one_call(ignoring.c_str(), "EUC-JP-WUK", invalid);
        EXPECT_EQ(ours.result, peer.result) << to;
        EXPECT_EQ(ours.result, 0u) << to;
        EXPECT_EQ(ours.out, peer.out) << to;
        const OneCall cell = one_call(ignoring.c_str(), "EUC-JP-WUK", unmapped);
        EXPECT_EQ(cell.result, oracle(unmapped, true, with_omit(0)).irreversible) << to;
        EXPECT_EQ(cell.result, 1u) << to;
    }
}

// Longer than the buffer glibc gives the step: the step converts pass after
// pass, each taken by the next step, and the call ends with all input taken.
TEST(GconvCounts, OneCallLongerThanTheStepsBuffer) {
    std::string text;
    for (int i = 0; i < 40000; ++i) text += i % 3 ? bytes({0xA4, 0xA2 + i % 80}) : "x";
    text += bytes({0xA9, 0xA1});
    std::vector<uint32_t> v;
    for (int i = 0; i < 40000; ++i) v.push_back(i % 3 ? eucjp::build_value(1, 0xB0, 0xA1 + i % 90) : 'x');
    const std::string values = value_bytes(v);
    for (const char *to : {"UTF-16BE", "UCS-4", "SHIFT_JIS", "UTF-8"}) {
        const OneCall t = one_call(to, "EUC-JP-WUK-HEX", text);
        EXPECT_EQ(t.error, 0) << to;
        EXPECT_EQ(t.left, 0u) << to;
        EXPECT_EQ(t.result, 1u) << to;
        EXPECT_EQ(t.out, from_utf16(oracle(text, true, kVariantCases[2].flags).out, to)) << to;
        const OneCall w = one_call(to, "WCHAR_T-EUCJP", values);
        EXPECT_EQ(w.error, 0) << to;
        EXPECT_EQ(w.left, 0u) << to;
        EXPECT_EQ(w.result, 0u) << to;
    }
}
