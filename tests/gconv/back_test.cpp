// The charsets as targets through glibc's iconv(3): from UTF-8 and
// UTF-16LE (the direct steps) and from UTF-16BE (through INTERNAL), with
// the expected bytes of each kind of character and fault; every caller at
// every room and every input piece giving what one call gives; the rest of
// a cut form held; //IGNORE as glibc's EUC-JP-MS; descriptors in threads;
// and glibc's own chains between Unicode forms never led through ours.
// ctest-labels: cpu_paths
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/gconv/gconv_support.h"

using namespace gconv_test;

namespace {

// One character or fault of a source text, before it is encoded.
struct Piece {
    enum Kind { scalar, raw } kind;
    uint32_t value;    // scalar: the character
    std::string bytes;  // raw: bytes written as they are (a fault of the source)
};

void put_utf8(std::string &s, uint32_t c) {
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += bytes({0xC0 | static_cast<int>(c >> 6), 0x80 | static_cast<int>(c & 0x3F)});
    } else if (c < 0x10000) {
        s += bytes({0xE0 | static_cast<int>(c >> 12), 0x80 | static_cast<int>(c >> 6 & 0x3F),
                    0x80 | static_cast<int>(c & 0x3F)});
    } else {
        s += bytes({0xF0 | static_cast<int>(c >> 18), 0x80 | static_cast<int>(c >> 12 & 0x3F),
                    0x80 | static_cast<int>(c >> 6 & 0x3F), 0x80 | static_cast<int>(c & 0x3F)});
    }
}

void put_utf16(std::string &s, uint32_t c, bool big) {
    auto unit = [&](uint32_t u) {
        const char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
        s += big ? std::string{hi, lo} : std::string{lo, hi};
    };
    if (c < 0x10000) {
        unit(c);
    } else {
        unit(0xD800 | (c - 0x10000) >> 10);
        unit(0xDC00 | (c & 0x3FF));
    }
}

enum class Form { utf8, utf16le, utf16be };
const char *form_name(Form f) { return f == Form::utf8 ? "UTF-8" : f == Form::utf16le ? "UTF-16LE" : "UTF-16BE"; }

std::string encode(const std::vector<Piece> &pieces, Form f) {
    std::string s;
    for (const Piece &p : pieces) {
        if (p.kind == Piece::raw) s += p.bytes;
        else if (f == Form::utf8) put_utf8(s, p.value);
        else put_utf16(s, p.value, f == Form::utf16be);
    }
    return s;
}

std::string u8(std::initializer_list<uint32_t> scalars) {
    std::string s;
    for (uint32_t c : scalars) put_utf8(s, c);
    return s;
}

std::string u16le(std::initializer_list<uint32_t> scalars) {
    std::string s;
    for (uint32_t c : scalars) put_utf16(s, c, false);
    return s;
}

// Process code of the ASCII text s, a value per byte.
std::string ascii_values(const std::string &s) {
    std::vector<uint32_t> v;
    for (unsigned char c : s) v.push_back(c);
    return value_bytes(v);
}

// Random text of the source form with characters of every code set,
// characters no cell holds, the source's faults and (when `forms`) the
// text of hex forms, whole and cut.
std::vector<Piece> random_pieces(std::mt19937 &rng, size_t n, Form f, bool forms) {
    auto pick = [&](uint32_t lo, uint32_t hi) { return std::uniform_int_distribution<uint32_t>(lo, hi)(rng); };
    std::vector<Piece> v;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t kind = pick(0, 99);
        if (kind < 30) v.push_back({Piece::scalar, pick(0x20, 0x7E), {}});
        else if (kind < 45) v.push_back({Piece::scalar, pick(0x3041, 0x3093), {}});
        else if (kind < 55) v.push_back({Piece::scalar, pick(0x4E00, 0x4FFF), {}});  // a few without a cell
        else if (kind < 60) v.push_back({Piece::scalar, pick(0xFF61, 0xFF9F), {}});
        else if (kind < 64) v.push_back({Piece::scalar, pick(0x2460, 0x2473), {}});
        else if (kind < 70) v.push_back({Piece::scalar, pick(0x80, 0xFF), {}});
        else if (kind < 73) v.push_back({Piece::scalar, pick(0xE000, 0xE3AB), {}});
        else if (kind < 77) v.push_back({Piece::scalar, pick(0, 1) ? 0x20ACu : pick(0x1F600, 0x1F64F), {}});
        else if (kind < 80) v.push_back({Piece::scalar, '\n', {}});
        else if (kind < 86) {
            // The source's faults: stray and cut UTF-8, lone surrogates.
            if (f == Form::utf8) {
                const char *faults[] = {"\xFF", "\x80", "\xE3\x81", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90"};
                v.push_back({Piece::raw, 0, faults[pick(0, 5)]});
            } else {
                std::string s;
                put_utf16(s, pick(0, 1) ? 0xD800 + pick(0, 0x3FF) : 0xDC00 + pick(0, 0x3FF), f == Form::utf16be);
                v.push_back({Piece::raw, 0, s});
            }
        } else if (forms && kind < 92) {
            const char *texts[] = {"IL--41", "NI--FF", "NI--A9NI--A1", "IL--4", "NI-", "I"};
            for (const char *c = texts[pick(0, 5)]; *c; ++c) v.push_back({Piece::scalar, static_cast<uint8_t>(*c), {}});
        } else {
            v.push_back({Piece::scalar, pick(0x21, 0x7E), {}});
        }
    }
    return v;
}

struct Target {
    const char *name;
    size_t unit;  // the least room that must make progress: one unit of output
};
const Target kBackTargets[] = {
    {"EUC-JP-WUK", 1},         {"EUC-JP-WUK-REPLACE", 1},    {"EUC-JP-WUK-HEX", 1},
    {"EUC-JP-WUK-RESTORE", 1}, {"WCHAR_T-EUCJP", 4},         {"WCHAR_T-EUCJP-REPLACE", 4},
    {"WCHAR_T-EUCJP-HEX", 4},
};

}  // namespace

// Each kind of character and fault, with its bytes: the cells chosen, the
// 8-bit values, the policies of each variant, the forms of the source's
// bytes (UTF-16LE's own, UTF-8's for UTF-8 and INTERNAL), the first letter
// of a form text as forms of its own, restoring, and where each stops.
TEST(GconvBack, ExpectedBytes) {
    struct Case {
        const char *to;
        const char *from;
        std::string input;
        std::string out;
        int error;
        size_t position;  // input bytes taken
        size_t irreversible;
    };
    const std::string kana_kanji = u8({'a', 0x3042, 0x6F22});
    const std::string cells = bytes({'a', 0xA4, 0xA2, 0xB4, 0xC1});
    const Case cases[] = {
        {"EUC-JP-WUK", "UTF-8", kana_kanji, cells, 0, 7, 0},
        {"EUC-JP-WUK", "UTF-16LE", u16le({'a', 0x3042, 0x6F22}), cells, 0, 6, 0},
        {"EUC-JP-WUK", "UTF-16BE", from_utf16(u16le({'a', 0x3042, 0x6F22}), "UTF-16BE"), cells, 0, 6, 0},
        // NEC row 13, halfwidth katakana, JIS X 0212, a C1 control, a
        // user-defined cell.
        {"EUC-JP-WUK", "UTF-8", u8({0x2460, 0xFF71, 0xE9, 0x85, 0xE000}),
         bytes({0xAD, 0xA1, 0x8E, 0xB1, 0x8F, 0xAB, 0xB1, 0x85, 0xF5, 0xA1}), 0, 13, 0},
        {"WCHAR_T-EUCJP", "UTF-8", u8({'a', 0x3042, 0xFF71, 0xE9}),
         value_bytes({'a', eucjp::build_value(1, 0xA4, 0xA2), eucjp::build_value(2, 0xB1, 0),
                      eucjp::build_value(3, 0xAB, 0xB1)}),
         0, 9, 0},
        // No cell: refused at it, replaced, or its source bytes as forms.
        // A single shift has none in the text, where a lone byte cannot
        // carry it.
        {"EUC-JP-WUK", "UTF-8", u8({'a', 0x8E}), "a", EILSEQ, 1, 0},
        {"EUC-JP-WUK", "UTF-8", u8({'a', 0x20AC, 'b'}), "a", EILSEQ, 1, 0},
        {"EUC-JP-WUK", "UTF-16LE", u16le({'a', 0x1F600, 'b'}), "a", EILSEQ, 2, 0},
        {"EUC-JP-WUK-REPLACE", "UTF-8", u8({'a', 0x20AC, 'b'}), "a?b", 0, 5, 1},
        {"WCHAR_T-EUCJP-REPLACE", "UTF-16LE", u16le({0x20AC}), value_bytes({'?'}), 0, 2, 1},
        {"EUC-JP-WUK-HEX", "UTF-8", u8({'a', 0x20AC, 'b'}), "aNI--E2NI--82NI--ACb", 0, 5, 1},
        {"EUC-JP-WUK-HEX", "UTF-16BE", from_utf16(u16le({0x20AC}), "UTF-16BE"), "NI--E2NI--82NI--AC", 0, 2, 1},
        {"EUC-JP-WUK-HEX", "UTF-16LE", u16le({'a', 0x20AC, 'b'}), "aNI--ACNI--20b", 0, 6, 1},
        {"EUC-JP-WUK-HEX", "UTF-16LE", u16le({0x1F600}), "NI--3DNI--D8NI--00NI--DE", 0, 4, 1},
        {"EUC-JP-WUK-HEX", "UTF-8", u8({0x1F600}), "NI--F0NI--9FNI--98NI--80", 0, 4, 1},
        {"WCHAR_T-EUCJP-HEX", "UTF-16LE", u16le({0x20AC}), ascii_values("NI--ACNI--20"), 0, 2, 1},
        // Faults of the source: illegal UTF-8 (each maximal subpart one),
        // a lone surrogate, a character cut by the end.
        {"EUC-JP-WUK", "UTF-8", "a\xFF" "b", "a", EILSEQ, 1, 0},
        {"EUC-JP-WUK-HEX", "UTF-8", "a\xFF\xE3\x81" "b", "aIL--FFIL--E3IL--81b", 0, 5, 0},
        {"EUC-JP-WUK-REPLACE", "UTF-8", "a\xE3\x81" "b", "a??b", 0, 4, 2},
        {"EUC-JP-WUK-HEX", "UTF-16LE", u16le({'a'}) + bytes({0x00, 0xD8}) + u16le({'b'}), "aIL--00IL--D8b", 0, 6, 0},
        {"EUC-JP-WUK", "UTF-16LE", u16le({'a'}) + bytes({0x00, 0xDC}), "a", EILSEQ, 2, 0},
        {"EUC-JP-WUK-REPLACE", "UTF-8", "a\xE3\x81", "a", EINVAL, 1, 0},
        {"EUC-JP-WUK-HEX", "UTF-16LE", u16le({'a'}) + bytes({0x3D, 0xD8}), "a", EINVAL, 2, 0},
        {"EUC-JP-WUK-REPLACE", "UTF-16LE", u16le({'a'}) + bytes({0x41}), "a", EINVAL, 2, 0},
        // The text of a form: its first letter as forms of the letter's
        // source bytes under -HEX, uncounted; restored under -RESTORE.
        {"EUC-JP-WUK-HEX", "UTF-8", "IL--41 NI--", "NI--49L--41 NI--", 0, 11, 0},
        {"EUC-JP-WUK-HEX", "UTF-16LE", u16le({'N', 'I', '-', '-', 'F', 'F'}), "NI--4ENI--00I--FF", 0, 12, 0},
        {"EUC-JP-WUK-RESTORE", "UTF-8", "xIL--A4yNI--A9NI--A1z", bytes({'x', 0xA4, 'y', 0xA9, 0xA1, 'z'}), 0, 21, 0},
        {"EUC-JP-WUK-RESTORE", "UTF-16LE", u16le({'x', 'I', 'L', '-', '-', 'F', 'F'}), bytes({'x', 0xFF}), 0, 14, 0},
        {"EUC-JP-WUK", "UTF-8", "IL--41", "IL--41", 0, 6, 0},
    };
    for (const Case &c : cases) {
        const std::string what = std::string(c.from) + " to " + c.to + ": " + testing::PrintToString(c.input);
        const IconvRun r = run_iconv(c.to, c.from, c.input);
        ASSERT_TRUE(r.opened) << what;
        EXPECT_EQ(r.out, c.out) << what;
        EXPECT_EQ(r.error, c.error) << what;
        EXPECT_EQ(r.position, c.position) << what;
        if (c.error == 0) {
            EXPECT_EQ(r.irreversible, c.irreversible) << what;
        }
    }
}

// Through callers with a small fixed room (retrying with it, or resetting
// after each E2BIG) at every room from one unit to 64 bytes, and with the
// input in pieces: the output and the stop of one call with room for
// everything (iconv(3) returns a count only from a call that succeeds,
// and a piece may end inside a character). A form text needs its whole text in one call's
// input, so the input in pieces holds none.
TEST(GconvBack, EveryCallerAtEveryRoomGivesTheOneCallOutput) {
    std::mt19937 rng(3131);
    for (Form f : {Form::utf8, Form::utf16le, Form::utf16be})
        for (const Target &t : kBackTargets) {
            const std::string from = form_name(f);
            for (bool forms : {true, false}) {
                const std::string input = encode(random_pieces(rng, 40, f, forms), f);
                const IconvRun one = run_iconv(t.name, from.c_str(), input, SIZE_MAX, 1 << 16);
                ASSERT_TRUE(one.opened) << from << " to " << t.name;
                for (size_t room = t.unit; room <= 64; ++room)
                    for (bool reset : {false, true}) {
                        IconvCaller c;
                        c.rooms = {room};
                        c.reset_after_full = reset;
                        c.grow_when_stuck = false;
                        iconv_t cd = iconv_open(t.name, from.c_str());
                        const IconvRun got = drive_iconv(cd, input, c);
                        iconv_close(cd);
                        const std::string what = from + " to " + t.name + ", room " + std::to_string(room) +
                                                 (reset ? ", reset" : "") + ": " + testing::PrintToString(input);
                        ASSERT_FALSE(got.stalled) << what;
                        EXPECT_EQ(got.error, one.error) << what;
                        EXPECT_EQ(got.position, one.position) << what;
                        ASSERT_EQ(got.out, one.out) << what;
                    }
                if (forms) continue;
                for (size_t piece : {size_t{1}, size_t{2}, size_t{3}, size_t{5}}) {
                    const IconvRun got = run_iconv(t.name, from.c_str(), input, piece, 37);
                    const std::string what = from + " to " + t.name + ", pieces of " + std::to_string(piece);
                    EXPECT_EQ(got.error, one.error) << what;
                    EXPECT_EQ(got.position, one.position) << what;
                    ASSERT_EQ(got.out, one.out) << what;
                }
            }
        }
}

// A fault is what the input after it makes it: a UTF-8 sequence short of
// its bytes before another lead byte, a high surrogate before another. Cut
// by a piece's end just after it, it waits for what follows, and each
// piece size gives what one call gives: a replacement for each byte of an
// illegal sequence, not the one of a cut character.
TEST(GconvBack, FaultsDecidedByWhatFollowsAcrossPieces) {
    struct Case {
        const char *to;
        const char *from;
        std::string input;
        std::string out;
    };
    const Case cases[] = {
        {"EUC-JP-WUK-REPLACE", "UTF-8", "a\xE3\x81\xE3\x81\x82" "b", bytes({'a', '?', '?', 0xA4, 0xA2, 'b'})},
        {"EUC-JP-WUK-HEX", "UTF-8", "a\xF0\x9F\xE3\x81\x82", "aIL--F0IL--9F" + bytes({0xA4, 0xA2})},
        {"EUC-JP-WUK-REPLACE", "UTF-16LE", u16le({'a'}) + bytes({0x00, 0xD8, 0x01, 0xD8}) + u16le({'b'}), "a????b"},
        {"WCHAR_T-EUCJP-HEX", "UTF-16LE", bytes({0x00, 0xD8, 0x3D, 0xD8, 0x00, 0xDE}),
         ascii_values("IL--00IL--D8NI--3DNI--D8NI--00NI--DE")},
    };
    for (const Case &c : cases)
        for (size_t piece = 1; piece <= c.input.size(); ++piece) {
            const IconvRun r = run_iconv(c.to, c.from, c.input, piece);
            const std::string what = std::string(c.from) + " to " + c.to + ", pieces of " + std::to_string(piece);
            EXPECT_EQ(r.error, 0) << what;
            EXPECT_EQ(r.out, c.out) << what;
        }
}

// A character's forms cut by the room: the character is consumed, the rest
// of its forms is held and comes first in the next call, for whatever
// string, or in a flush; a reset without an output buffer drops it.
TEST(GconvBack, TheRestOfACutFormIsHeld) {
    struct Case {
        const char *to;
        size_t room;
        std::string first;  // the first call's output, the whole character consumed
        std::string rest;
        std::string hello;  // "hello" in the target
    };
    const Case cases[] = {
        {"EUC-JP-WUK-HEX", 8, "abNI--E2", "NI--82NI--AC", "hello"},
        {"WCHAR_T-EUCJP-HEX", 30, ascii_values("abNI--E"), ascii_values("2NI--82NI--AC"), ascii_values("hello")},
    };
    for (const Case &c : cases) expect_rest_held(c.to, "UTF-8", u8({'a', 'b', 0x20AC}), c.room, c.first, c.rest, c.hello);
}

// //IGNORE leaves out what glibc's EUC-JP-MS leaves out, characters
// without a cell and the source's faults, and reports it as EUC-JP-MS
// does: EILSEQ once all the input is taken.
TEST(GconvBack, IgnoreAsEucJpMs) {
    const std::string cases[] = {
        u8({'a', 0x20AC, 'b', 0x1F600, 'c'}),
        "a\xFF" "b\xE3\x81" "c",
        u8({'x', 0x3042}) + "\xC0\xAF" + u8({0x20AC}),
        u8({'a', 'b'}),
    };
    for (const std::string &c : cases) {
        const IconvRun ours = run_iconv("EUC-JP-WUK//IGNORE", "UTF-8", c);
        const IconvRun peer = run_iconv("EUC-JP-MS//IGNORE", "UTF-8", c);
        const std::string what = testing::PrintToString(c);
        EXPECT_EQ(ours.out, peer.out) << what;
        EXPECT_EQ(ours.error, peer.error) << what;
        EXPECT_EQ(ours.ignored, peer.ignored) << what;
        EXPECT_EQ(ours.position, c.size()) << what;
    }
}

// A back step is shared too: many iconv_t on it in many threads at once,
// each with its own rest held between calls, each getting its own result.
TEST(GconvBack, ManyDescriptorsInThreads) {
    std::mt19937 rng(4747);
    std::vector<std::string> inputs;
    std::vector<Expected> wants;
    for (int i = 0; i < 8; ++i) {
        inputs.push_back(encode(random_pieces(rng, 200, Form::utf8, true), Form::utf8));
        const IconvRun one = run_iconv("EUC-JP-WUK-HEX", "UTF-8", inputs.back(), SIZE_MAX, 1 << 16);
        wants.push_back({one.out, one.error, one.position, one.irreversible});
    }
    expect_shared_in_threads("EUC-JP-WUK-HEX", "UTF-8", inputs, wants, SIZE_MAX, 7);
}

// Without glibc's cache (GCONV_PATH) glibc takes the cheapest chain of
// steps it knows: one between two Unicode forms never runs through ours,
// which would lose what EUC-JP lacks. (From UTF-16LE to UTF-16LE itself,
// glibc's search takes a chain through any charset with direct steps both
// ways, whatever they cost: there the back step, never the last, refuses
// the call. The cache, installed, takes glibc's own steps.)
TEST(GconvBack, ChainsBetweenUnicodeFormsPassUsBy) {
    const std::string text = u8({'a', 0xE9, 0x20AC, 0x1F600, 0x2460});
    const char *forms[] = {"UTF-8", "UTF-16LE", "UTF-16BE", "UCS-4"};
    const bool installed = std::getenv("WUK_GCONV_INSTALLED") != nullptr;
    for (const char *from : forms)
        for (const char *to : forms) {
            if (!installed && std::string(from) == "UTF-16LE" && std::string(to) == "UTF-16LE") continue;
            const std::string input = run_iconv(from, "UTF-8", text).out;
            const IconvRun r = run_iconv(to, from, input);
            EXPECT_EQ(r.error, 0) << from << " to " << to;
            EXPECT_EQ(run_iconv("UTF-8", to, r.out).out, text) << from << " to " << to;
        }
}

// edict, EUC-JP text of JIS X 0208 and JIS X 0212, to UTF-8 and UTF-16LE
// and back through iconv(3): the same bytes.
TEST(GconvBack, EdictBothWays) {
    std::string text;
    if (!whole_edict(text)) GTEST_SKIP() << kEdictPath << " is absent (Debian package edict)";
    for (const char *form : {"UTF-8", "UTF-16LE"}) {
        const IconvRun there = run_iconv(form, "EUC-JP-WUK", text, SIZE_MAX, 1 << 20);
        ASSERT_EQ(there.error, 0) << form;
        const IconvRun back = run_iconv("EUC-JP-WUK", form, there.out, SIZE_MAX, 1 << 20);
        EXPECT_EQ(back.error, 0) << form;
        EXPECT_EQ(back.position, there.out.size()) << form;
        EXPECT_TRUE(back.out == text) << form << ": the text differs";
    }
}
