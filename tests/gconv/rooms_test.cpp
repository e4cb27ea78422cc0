// The adapter through callers with a small, fixed output room, as programs
// that fill fixed fields meet it: one that retries with the same buffer
// after E2BIG, one that resets (iconv(cd, NULL, NULL, &out, &left)) after
// every E2BIG, and one that moves on to its next string with the same
// descriptor. Every call with room for one character makes progress, and
// what comes out is what one call with room for everything gives: a form
// is never lost and never written twice.
// ctest-labels: cpu_paths
#include <gtest/gtest.h>

#include <cerrno>
#include <random>
#include <string>
#include <vector>

#include "tests/gconv/gconv_support.h"

using namespace gconv_test;

namespace {

struct TargetCase {
    const char *name;
    size_t unit;    // the room of its longest character, the least that must make progress
    bool stateful;  // a reset writes a return to the initial state
};
const TargetCase kTargetCases[] = {
    {"UTF-16LE", 2, false}, {"UTF-8", 3, false},     {"UTF-16BE", 2, false},
    {"UCS-4", 4, false},    {"SHIFT_JIS", 2, false}, {"ISO-2022-JP", 8, true},  // a designation and a character
};

enum class Caller { retry, reset, move_on };
const char *caller_name(Caller c) { return c == Caller::retry ? "retry" : c == Caller::reset ? "reset" : "move on"; }

struct Outcome {
    std::string out;
    std::vector<std::string> taken;  // of each string, the input consumed
    bool stalled = false;
};

// The strings through one descriptor, one call each with `room` bytes,
// keeping what fits, then the closing reset until it fits.
Outcome move_on(const char *to, const char *from, const std::vector<std::string> &strings, size_t room) {
    Outcome r;
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        r.stalled = true;
        return r;
    }
    std::vector<char> buffer(room);
    for (const std::string &s : strings) {
        char *in = const_cast<char *>(s.data()), *o = buffer.data();
        size_t inleft = s.size(), left = buffer.size();
        iconv(cd, &in, &inleft, &o, &left);
        r.taken.push_back(s.substr(0, s.size() - inleft));
        r.out.append(buffer.data(), static_cast<size_t>(o - buffer.data()));
    }
    for (;;) {
        char *o = buffer.data();
        size_t left = buffer.size();
        const size_t n = iconv(cd, nullptr, nullptr, &o, &left);
        const int error = errno;
        r.out.append(buffer.data(), static_cast<size_t>(o - buffer.data()));
        if (n != static_cast<size_t>(-1)) break;
        if (error != E2BIG || o == buffer.data()) {
            r.stalled = true;
            break;
        }
    }
    iconv_close(cd);
    return r;
}

// A stateful target's output as text, so that outputs with resets in other
// places compare.
std::string as_text(const std::string &out, const TargetCase &t) {
    return t.stateful ? run_iconv("UTF-8", t.name, out).out : out;
}

}  // namespace

TEST(GconvRooms, EveryCallerAtEveryRoomGivesTheOneCallOutput) {
    std::mt19937 rng(2222);
    for (bool text : {true, false})
        for (const VariantCase &v : kVariantCases) {
            std::vector<std::string> strings;
            std::string whole;
            for (int i = 0; i < 6; ++i) {
                strings.push_back(text ? without_form_texts(random_text(rng, 7), v.flags) : random_process_code(rng, 5));
                whole += strings.back();
            }
            const std::string from = source_name(text, v.suffix);
            for (const TargetCase &t : kTargetCases) {
                if (v.utf16le_only && std::string(t.name) != "UTF-16LE") continue;
                const IconvRun one = run_iconv(t.name, from.c_str(), whole, SIZE_MAX, 1 << 16);
                ASSERT_TRUE(one.opened) << from << " to " << t.name;
                for (Caller caller : {Caller::retry, Caller::reset, Caller::move_on}) {
                    // Restoring needs a whole form in one call's input, which
                    // strings cut short do not give.
                    if (caller == Caller::move_on && v.utf16le_only) continue;
                    for (size_t room = t.unit; room <= 64; ++room) {
                        const std::string what =
                            from + " to " + t.name + ", " + caller_name(caller) + ", room " + std::to_string(room);
                        if (caller == Caller::move_on) {
                            const Outcome got = move_on(t.name, from.c_str(), strings, room);
                            ASSERT_FALSE(got.stalled) << what;
                            // Each string's part as if converted on its own: the
                            // descriptor carries nothing from one to the next
                            // but the rest of a form, which comes out first.
                            // A newline after the part stands for what followed
                            // it: a byte the part ends with was found invalid
                            // by what follows, which a newline cannot complete.
                            const std::string newline = text ? "\n" : value_bytes({'\n'});
                            const std::string nl = as_text(run_iconv(t.name, from.c_str(), newline).out, t);
                            std::string want;
                            for (const std::string &part : got.taken) {
                                const std::string out =
                                    as_text(run_iconv(t.name, from.c_str(), part + newline, SIZE_MAX, 1 << 16).out, t);
                                ASSERT_EQ(out.substr(out.size() - nl.size()), nl) << what;
                                want += out.substr(0, out.size() - nl.size());
                            }
                            ASSERT_EQ(as_text(got.out, t), want) << what;
                            continue;
                        }
                        IconvCaller c;
                        c.rooms = {room};
                        c.reset_after_full = caller == Caller::reset;
                        c.grow_when_stuck = false;
                        iconv_t cd = iconv_open(t.name, from.c_str());
                        const IconvRun got = drive_iconv(cd, whole, c);
                        iconv_close(cd);
                        ASSERT_FALSE(got.stalled) << what;
                        EXPECT_EQ(got.error, one.error) << what;
                        EXPECT_EQ(got.position, one.position) << what;
                        ASSERT_EQ(caller == Caller::reset ? as_text(got.out, t) : got.out,
                                  caller == Caller::reset ? as_text(one.out, t) : one.out)
                            << what;
                    }
                }
            }
        }
}

// A form cut by the room: the character is consumed, the rest of its form
// is held and comes first in the next call, for whatever string, or in a
// flush; a reset without an output buffer drops it.
TEST(GconvRooms, TheRestOfACutFormIsHeld) {
    const std::string cell = bytes({'a', 'b', 0xA9, 0xA1});
    const std::string form = from_utf16(oracle(bytes({0xA9, 0xA1}), true, FLAG_NON_IDENTICAL_REPLACE_HEX).out, "UTF-8");
    ASSERT_EQ(form.substr(0, 6), "NI--A9");
    struct Case {
        const char *to;
        size_t room;
        std::string first;  // the first call's output, the whole cell consumed
    };
    const Case cases[] = {
        {"SHIFT_JIS", 5, "abNI-"},
        {"UTF-8", 3, "abN"},
        {"UTF-16LE", 8, u16({'a', 'b', 'N', 'I'})},
    };
    for (const Case &c : cases) {
        const std::string whole = run_iconv(c.to, "UTF-8", "ab" + form).out;
        ASSERT_EQ(whole.substr(0, c.first.size()), c.first) << c.to;
        const std::string rest = whole.substr(c.first.size());
        expect_rest_held(c.to, "EUC-JP-WUK-HEX", cell, c.room, c.first, rest, run_iconv(c.to, "UTF-8", "hello").out);
    }
}
// The forms of a text's unmapped cells spell the text's bytes, a cell of
// each code set that has them (G1 two bytes, G2 8E xx, G3 8F xx xx) amid
// ASCII, through every caller at every room and every input piece, each
// cell counted once; and restoring them gives the text's bytes back.
TEST(GconvRooms, TextFormsSpellTheTextBytesAtEveryRoom) {
    struct Case {
        std::string text;
        std::string forms;  // as UTF-8
        size_t irreversible;
    };
    const Case cases[] = {
        {bytes({'a', 0xA9, 0xA1, 'b'}), "aNI--A9NI--A1b", 1},
        {bytes({0x8E, 0xE0, 'c'}), "NI--8ENI--E0c", 1},
        {bytes({0x8F, 0xA1, 0xA1}), "NI--8FNI--A1NI--A1", 1},
        {bytes({'a', 0xA9, 0xA1, 'b', 0x8E, 0xE0, 'c', 0x8F, 0xA1, 0xA1, 'd', 0xA4, 0xA2}),
         "aNI--A9NI--A1bNI--8ENI--E0cNI--8FNI--A1NI--A1d\xE3\x81\x82", 3},
    };
    for (const Case &c : cases)
        for (const TargetCase &t : kTargetCases) {
            const std::string want = run_iconv(t.name, "UTF-8", c.forms).out;
            const IconvRun one = run_iconv(t.name, "EUC-JP-WUK-HEX", c.text);
            ASSERT_EQ(as_text(one.out, t), as_text(want, t)) << t.name;
            EXPECT_EQ(one.irreversible, c.irreversible) << t.name;
            for (size_t piece : {size_t{1}, size_t{2}, SIZE_MAX})
                for (bool reset : {false, true})
                    for (size_t room = t.unit; room <= 64; ++room) {
                        IconvCaller caller;
                        caller.piece = piece;
                        caller.rooms = {room};
                        caller.reset_after_full = reset;
                        caller.grow_when_stuck = false;
                        iconv_t cd = iconv_open(t.name, "EUC-JP-WUK-HEX");
                        const IconvRun got = drive_iconv(cd, c.text, caller);
                        iconv_close(cd);
                        const std::string what = c.forms + " to " + t.name + ", room " + std::to_string(room) +
                                                 ", pieces of " + std::to_string(piece) + (reset ? ", reset" : "");
                        ASSERT_FALSE(got.stalled) << what;
                        EXPECT_EQ(got.error, 0) << what;
                        ASSERT_EQ(as_text(got.out, t), as_text(want, t)) << what;
                    }
        }
    // Restored, the forms give the text's bytes (into the caller's UTF-16LE).
    const IconvRun restored = run_iconv("UTF-16LE", "EUC-JP-WUK-RESTORE", "xNI--A9NI--A1y");
    EXPECT_EQ(restored.out, std::string("x\0", 2) + bytes({0xA9, 0xA1}) + std::string("y\0", 2));
}
