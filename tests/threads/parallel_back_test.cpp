// The way back on several workers gives what one gives, and one worker
// gives the same whatever its reads: random UTF-8 and
// UTF-16LE lines with every kind of fault (characters without a cell,
// illegal sequences, unpaired surrogates, cut tails, hex form text whole
// and cut), into EUC-JP text and into process code, under every option that
// changes the result, with pieces from one byte up so that faults, held-back
// tails and forms land at every piece edge; and a megabyte of lines at the
// default pieces, read ahead and in place.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/support/front_end_inputs.h"
#include "wuk-iconv/icv_convert.h"
#include "wuk-iconv/wuk_iconv.h"

namespace {

std::string dump(const std::string &bytes) {
    std::string s;
    for (unsigned char b : bytes) s += "0123456789ABCDEF"[b >> 4], s += "0123456789ABCDEF"[b & 15], s += ' ';
    return s;
}

// A reverse module by its target, loaded once.
const icv_module &reverse_module(const char *target) {
    static icv_module modules[2];
    static bool loaded[2];
    const int i = std::string(target) == ICV_HOST_EUCJP ? 0 : 1;
    if (!loaded[i]) {
        char error[ICV_HOST_ERROR_MAX];
        if (icv_host_load(&modules[i], nullptr, ICV_HOST_UTF16LE, target, error, sizeof error) != 0) {
            ADD_FAILURE() << error;
            std::abort();
        }
        loaded[i] = true;
    }
    return modules[i];
}

constexpr const char *kTargets[] = {ICV_HOST_EUCJP, ICV_HOST_EUCJP_WCHAR};

// Every choice of the policy, alone and together, and the restorers.
constexpr uint32_t kFlags[] = {
    0,
    FLAG_ILLEGAL_DISCARD,
    FLAG_ILLEGAL_REPLACE_HEX,
    FLAG_REPLACE_INVALID,
    FLAG_NON_IDENTICAL_DISCARD | FLAG_ILLEGAL_DISCARD,
    FLAG_NON_IDENTICAL_REPLACE_HEX | FLAG_ILLEGAL_REPLACE_HEX | FLAG_REPLACE_INVALID,
    FLAG_NON_IDENTICAL_TRANSLITERATE | FLAG_REPLACE_INVALID,
    FLAG_ILLEGAL_RESTORE_HEX | FLAG_NON_IDENTICAL_RESTORE_HEX,
    FLAG_NON_IDENTICAL_RESTORE_HEX | FLAG_ILLEGAL_DISCARD | FLAG_NON_IDENTICAL_REPLACE_HEX,
};

void put_utf8(std::string &s, uint32_t c) {
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | c >> 6);
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | c >> 12);
        s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | c >> 18);
        s += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void put_unit(std::string &s, uint32_t u) {
    s += static_cast<char>(u & 0xFF);
    s += static_cast<char>(u >> 8);
}

void put_utf16le(std::string &s, uint32_t c) {
    if (c < 0x10000) return put_unit(s, c);
    put_unit(s, 0xD800 | (c - 0x10000) >> 10);
    put_unit(s, 0xDC00 | (c & 0x3FF));
}

// Characters of every kind: ASCII, kana, kanji, half-width katakana, a
// JIS X 0212 letter, one several cells decode to, one whose low byte is
// the newline byte (U+300A), none with a cell
// (U+20B9F, U+00A0 in text), a private-use cell, and a surrogate alone
// (in UTF-8, its three bytes, which are not well formed either).
constexpr uint32_t kCharacters[] = {'a', ' ', 'I', 'N', '-', '4', 'F', 0x3042, 0x65E5, 0xFF76,
                                    0xE9, 0x2252, 0x300A, 0x20B9F, 0xA0, 0xE000, 0xD800, 0xDC00, '\n'};
// Form text, whole and cut, and near misses.
constexpr const char *kFormTexts[] = {"IL--41", "NI--A4", "IL--4", "NI--", "IIL--7E", "NI--7g", "IL-"};
// UTF-8 that is not well formed: a stray byte, an overlong, a cut sequence.
constexpr const char *kUtf8Faults[] = {"\xFF", "\xC0\xAF", "\xE3\x28", "\x80"};

std::string random_unicode_lines(std::mt19937 &rng, int form) {
    const bool utf8 = form == ICV_CONVERT_FROM_UTF8;
    std::string s;
    const auto put = [&](uint32_t c) { utf8 ? put_utf8(s, c) : put_utf16le(s, c); };
    const size_t lines = 1 + rng() % 5;
    for (size_t line = 0; line < lines; ++line) {
        const size_t pieces = rng() % 16;
        for (size_t i = 0; i < pieces; ++i) {
            const unsigned kind = rng() % 8;
            if (kind == 0) {
                for (const char *p = kFormTexts[rng() % std::size(kFormTexts)]; *p; ++p) put(static_cast<unsigned char>(*p));
            } else if (kind == 1 && utf8) {
                s += kUtf8Faults[rng() % std::size(kUtf8Faults)];
            } else {
                put(kCharacters[rng() % std::size(kCharacters)]);
            }
        }
        if (line + 1 < lines || rng() % 2) put('\n');
    }
    // A tail cut by the end, now and then.
    if (rng() % 4 == 0) s += utf8 ? "\xE3\x81" : (rng() % 2 ? "\x41" : "\x3D\xD8");
    return s;
}

StreamResult run(const std::string &input, int form, uint32_t flags, const icv_module &module, unsigned jobs,
                 size_t piece, size_t read = SIZE_MAX, bool in_place = false, bool input_ends = false) {
    icv_convert_options o = options_for(form, flags, jobs);
    o.input_ends = input_ends;
    return convert_in_memory(input, o, read, piece, in_place, module);
}

TEST(ParallelBack, RandomInputEveryPieceEdge) {
    constexpr size_t kPieces[] = {1, 2, 3, 4, 5, 8, 13, 32};
    for (int form : {ICV_CONVERT_FROM_UTF8, ICV_CONVERT_FROM_UTF16LE})
        for (const char *target : kTargets) {
            const icv_module &module = reverse_module(target);
            std::mt19937 rng(form * 7919 + (target == kTargets[0] ? 1 : 2));
            for (int round = 0; round < 12; ++round) {
                const std::string input = random_unicode_lines(rng, form);
                // Every other round the stream's end is the input's: a cut
                // tail there takes the illegal-input policy.
                const bool input_ends = round % 2 == 1;
                for (uint32_t flags : kFlags) {
                    const StreamResult want = run(input, form, flags, module, 1, 0, SIZE_MAX, false, input_ends);
                    // One worker's blocks cut the input anywhere too.
                    for (size_t read : {1, 2, 3, 7}) {
                        icv_convert_options o = options_for(form, flags, 1u);
                        o.read_size = read;
                        o.input_ends = input_ends;
                        expect_equal(convert_in_memory(input, o, SIZE_MAX, 0, false, module), want,
                                     "one worker, reads of " + std::to_string(read) + ", round " +
                                         std::to_string(round) + ", flags " + std::to_string(flags));
                        if (HasFatalFailure()) return;
                    }
                    for (size_t piece : kPieces)
                        for (unsigned jobs : {2u, 5u})
                            for (bool in_place : {false, true}) {
                                const StreamResult got = run(input, form, flags, module, jobs, piece, 1 + piece % 3,
                                                             in_place, input_ends);
                                expect_equal(got, want,
                                             std::string(form == ICV_CONVERT_FROM_UTF8 ? "UTF-8" : "UTF-16LE") +
                                                 " to " + target + ", round " + std::to_string(round) + ", flags " +
                                                 std::to_string(flags) + ", pieces of " + std::to_string(piece) +
                                                 ", " + std::to_string(jobs) + " workers" +
                                                 (in_place ? ", read in place" : ""));
                                if (HasFatalFailure()) {
                                    ADD_FAILURE() << "input: " << dump(input) << "\n got: " << got.out
                                                  << "\nwant: " << want.out;
                                    return;
                                }
                            }
                }
            }
        }
}

// One worker's output does not depend on how its reads cut the input.
struct EdgeCase {
    const char *target;
    int form;
    uint32_t flags;
    std::string input, want;
};

void check_every_read_size(const EdgeCase &c) {
    const icv_module &module = reverse_module(c.target);
    for (size_t read = 1; read <= c.input.size() + 1; ++read) {
        icv_convert_options o = options_for(c.form, c.flags, 1u);
        o.read_size = read;
        const StreamResult got = convert_in_memory(c.input, o, SIZE_MAX, 0, false, module);
        EXPECT_EQ(got.report.outcome, ICV_CONVERTED) << "reads of " << read << ": " << got.report.error;
        EXPECT_EQ(dump(got.out), dump(c.want)) << "reads of " << read;
    }
}

// What a block's end must not change, each shown by its input.
// A high surrogate alone, then the letter of a form text: the letter is
// held back at the block's end, and the surrogate must wait with it rather
// than end the module's input (where it is an incomplete tail).
TEST(BlockEdges, HighSurrogateBeforeAFormText) {
    std::string input;
    for (uint32_t u : {0xD800u, uint32_t{'N'}, uint32_t{'I'}, uint32_t{'-'}, uint32_t{'-'}, uint32_t{'A'}, uint32_t{'4'}})
        put_unit(input, u);
    check_every_read_size({ICV_HOST_EUCJP, ICV_CONVERT_FROM_UTF16LE,
                           FLAG_REPLACE_INVALID | FLAG_ILLEGAL_REPLACE_HEX, input, "IL--00IL--D8NI--4ENI--00I--A4"});
}

// A form restored while the forms of characters without a cell are
// written: the module restores a form only within one call's input.
TEST(BlockEdges, FormRestoredWhileFormsAreWritten) {
    check_every_read_size({ICV_HOST_EUCJP, ICV_CONVERT_FROM_UTF8,
                           FLAG_NON_IDENTICAL_RESTORE_HEX | FLAG_NON_IDENTICAL_REPLACE_HEX,
                           "\xC2\xA0NI--A4", "NI--C2NI--A0\xA4"});
}

// What the way back refuses before its first read, on one worker and on
// several: nothing is read or written.
TEST(ParallelBack, RefusedBeforeReading) {
    struct Refusal {
        const char *what;
        int input, output, string_mode;
        const char *error;
    };
    const Refusal refusals[] = {
        {"UTF-8 output", ICV_CONVERT_FROM_UTF8, ICV_CONVERT_UTF8, 0,
         "from Unicode the output is the module's bytes as it writes them (ICV_CONVERT_UTF16LE)"},
        {"string mode", ICV_CONVERT_FROM_UTF16LE, ICV_CONVERT_UTF16LE, 1, "string mode converts EUC-JP input only"},
        {"an unknown input form", 9, ICV_CONVERT_UTF16LE, 0, "unknown input form"},
    };
    const std::string input = "a\n";
    for (const Refusal &r : refusals)
        for (unsigned jobs : {1u, 4u}) {
            icv_convert_options o = options_for(r.input, 0u, jobs);
            o.output = r.output;
            o.string_mode = r.string_mode;
            MemoryFeed feed{.input = input};
            const StreamResult got = convert_feed(feed, o, reverse_module(ICV_HOST_EUCJP));
            EXPECT_EQ(got.report.outcome, ICV_RESOURCE_ERROR) << r.what;
            EXPECT_STREQ(got.report.error, r.error) << r.what;
            EXPECT_EQ(feed.pos, 0u) << r.what;
            EXPECT_EQ(got.out, "") << r.what;
        }
}

// Over a megabyte of lines with faults planted in some, through
// icv_convert_stream's own pieces: threads start, pieces go to them.
TEST(ParallelBack, LargeInputDefaultPieces) {
    for (int form : {ICV_CONVERT_FROM_UTF8, ICV_CONVERT_FROM_UTF16LE}) {
        std::mt19937 rng(form);
        std::string input;
        while (input.size() < (5u << 18)) {
            for (int i = 0; i < 40; ++i) {
                const uint32_t c = i == 20 && rng() % 64 == 0 ? 0x20B9F : kCharacters[rng() % 10];
                form == ICV_CONVERT_FROM_UTF8 ? put_utf8(input, c) : put_utf16le(input, c);
            }
            form == ICV_CONVERT_FROM_UTF8 ? put_utf8(input, '\n') : put_utf16le(input, '\n');
        }
        for (const char *target : kTargets) {
            const icv_module &module = reverse_module(target);
            for (uint32_t flags : {0u, uint32_t{FLAG_NON_IDENTICAL_REPLACE_HEX}, uint32_t{FLAG_REPLACE_INVALID}}) {
                const StreamResult want = run(input, form, flags, module, 1, 0);
                for (bool in_place : {false, true}) {
                    icv_convert_options o = options_for(form, flags, 4);
                    const StreamResult got = convert_in_memory(input, o, SIZE_MAX, 0, in_place, module);
                    expect_equal(got, want, std::string(target) + ", flags " + std::to_string(flags) +
                                                (in_place ? ", read in place" : ""));
                    if (HasFatalFailure()) return;
                }
            }
        }
    }
}

}  // namespace
