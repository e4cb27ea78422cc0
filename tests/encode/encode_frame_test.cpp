// The encode frame over the reverse modules: a table of inputs in each
// source form with the bytes expected, faults and their offsets, forms in
// the source's bytes, escaped form texts, held-back tails; each case run
// whole and again in blocks of every size and into every output room, which
// must give the same.
#include <gtest/gtest.h>

#include <string>

#include "eucjp/process_code.h"
#include "tests/encode/reverse_modules.h"

namespace {

using encode::Source;
using encode::Stop;

// Covers both kinds of fault at once: malformed source bytes come out as IL-- forms, and
// well-formed characters without a cell as NI-- forms. The kHex rows with a no-cell character rely
// on the second flag, those with broken bytes on the first.
constexpr uint32_t kHex = FLAG_ILLEGAL_REPLACE_HEX | FLAG_NON_IDENTICAL_REPLACE_HEX;
constexpr uint32_t kRestore = FLAG_ILLEGAL_RESTORE_HEX | FLAG_NON_IDENTICAL_RESTORE_HEX;

// Builds the expected text of hex forms, one per byte: 0xF0 gives "NI--F0", and a letter works as
// its code, so 'I' gives "NI--49". The digits must be upper case, since the table expects "NI--fF"
// to pass through as ordinary text rather than as a form.
std::string ni(std::initializer_list<int> bytes, const char *prefix = "NI--") {
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    // Each value must lie in 0 to 255, because b >> 4 indexes the sixteen digits directly.
    for (int b : bytes) s += std::string(prefix) + digits[b >> 4] + digits[b & 15];
    return s;
}
std::string il(std::initializer_list<int> bytes) { return ni(bytes, "IL--"); }

// Writes each unit low byte first whatever the host's byte order, so U+3042 becomes 42 30. Units
// are not checked, which lets the rows hold lone surrogates.
std::string utf16(const std::u16string &s) {
    std::string b;
    for (char16_t u : s) {
        b.push_back(static_cast<char>(u & 0xFF));
        b.push_back(static_cast<char>(u >> 8));
    }
    return b;
}
// One little-endian word of four bytes per character: 'a' becomes 61 00 00 00.
std::string ucs4(const std::u32string &s) {
    std::string b;
    for (char32_t c : s)
        for (int k = 0; k < 4; ++k) b.push_back(static_cast<char>(c >> (8 * k)));
    return b;
}
// Takes plain numbers, so it serves both for process-code values and for words that are no
// character; 0x110000 becomes 00 00 11 00.
std::string values(std::initializer_list<uint32_t> vs) {
    std::string b;
    for (uint32_t v : vs)
        for (int k = 0; k < 4; ++k) b.push_back(static_cast<char>(v >> (8 * k)));
    return b;
}

// ASCII text as process code.
std::string widened(const std::string &ascii) {
    std::string b;
    // Going through unsigned char keeps a byte above 0x7F from being sign-extended, and makes the
    // braced conversion to uint32_t a non-narrowing one.
    for (char c : ascii) b += values({static_cast<unsigned char>(c)});
    return b;
}

// One run and all that it must give. Rows fill the fields by position, so their order matters: a
// row that states only the irreversible count must still spell out Stop::end, SIZE_MAX, 0 and
// kNoCharacter before it. The defaults describe an input taken whole without a fault.
struct Case {
    const char *what;
    Target target;
    uint32_t flags;
    Source source;
    std::string in;
    std::string out;
    Stop stop = Stop::end;
    size_t consumed = SIZE_MAX;  // the whole input when SIZE_MAX
    // Length of the fault in source bytes, counted from consumed: 2 for the cut E3 81, 4 for a
    // whole UCS-4 word.
    size_t error_length = 0;
    // Set only where the stop is at a decoded character that has no cell, such as 0x20B9F.
    // Malformed input has no character to report and keeps kNoCharacter.
    uint32_t character = encode::kNoCharacter;
    // What the rows expect counted: a no-cell character once, whether replaced, discarded or
    // written as four forms, and each "?" put for illegal bytes. Illegal bytes written as forms or
    // discarded, and escaped form texts, add nothing.
    uint32_t irreversible = 0;
    // Differs from the last block merely being final: with kHex a trailing F0 9F 98 stops as
    // incomplete when this is false and becomes three IL-- forms when it is true.
    bool input_ends = false;  // the last block ends the whole input
};

const std::string kPlane2 = "\xF0\xA0\xAE\x9F";  // U+20B9F, no cell
// The same character as a surrogate pair: 0x20B9F less 0x10000 is 0x10B9F, whose upper bits 0x42
// give D842 and lower ten bits 0x39F give DF9F. The table below is built from both constants
// during start-up, in order of definition, so they must stay above it.
const std::u16string kPlane2Units = u"\xD842\xDF9F";

// Some rows also fix which flag wins when two apply: discarding beats forms for a no-cell
// character, and FLAG_REPLACE_INVALID beats forms for a sequence cut by the input's end. Literals
// split as "\xDC00" "b" must stay split, since a hex escape would otherwise swallow the b as
// another digit. Strings with zero bytes inside need an explicit length.
const Case kCases[] = {
    {"UTF-8 of each code set", Target::text, 0, Source::utf8, "a\xE3\x81\x82\xEF\xBD\xB6\xE4\xB8\x82",
     "a\xA4\xA2\x8E\xB6\x8F\xB0\xA1"},
    {"UTF-16LE of each code set", Target::text, 0, Source::utf16le, utf16(u"a\u3042\uFF76\u4E02"),
     "a\xA4\xA2\x8E\xB6\x8F\xB0\xA1"},
    {"UCS-4 of each code set", Target::text, 0, Source::ucs4, ucs4(U"a\u3042\uFF76\u4E02"),
     "a\xA4\xA2\x8E\xB6\x8F\xB0\xA1"},
    {"process code", Target::wchar, 0, Source::utf8, "a\xE3\x81\x82\xC2\xA0",
     values({0x61, eucjp::build_value(1, 0xA4, 0xA2), eucjp::build_value(0, 0xA0, 0)})},
    // Bytes that are not UTF-8: each maximal subpart one fault.
    {"illegal UTF-8 refused at its offset", Target::text, 0, Source::utf8, "ab\xE3\x81z", "ab", Stop::illegal, 2, 2},
    {"illegal UTF-8 as forms of its bytes", Target::text, kHex, Source::utf8, "a\xC0\xAF\xE3\x81z\xED\xA0\x80",
     "a" + il({0xC0, 0xAF, 0xE3, 0x81}) + "z" + il({0xED, 0xA0, 0x80})},
    {"illegal UTF-8 discarded", Target::text, FLAG_ILLEGAL_DISCARD, Source::utf8, "a\xFF\xF4\x90\x80\x80z", "az"},
    {"illegal UTF-8 replaced, a replacement a byte", Target::text, FLAG_REPLACE_INVALID, Source::utf8,
     "a\xE3\x81z\xFF", "a??z?", Stop::end, SIZE_MAX, 0, encode::kNoCharacter, 3},
    {"a word that is no character", Target::text, kHex, Source::ucs4, ucs4(U"a") + values({0xD800, 0x110000}),
     "a" + il({0x00, 0xD8, 0x00, 0x00, 0x00, 0x00, 0x11, 0x00})},
    {"a word that is no character refused", Target::text, 0, Source::ucs4, ucs4(U"ab") + values({0x110000}), "ab",
     Stop::illegal, 8, 4},
    // A character with no cell.
    {"no cell refused, nothing of it taken", Target::text, 0, Source::utf8, "a" + kPlane2 + "b", "a", Stop::illegal,
     1, 4, 0x20B9F},
    {"no cell refused in UTF-16LE", Target::text, 0, Source::utf16le, utf16(u"a" + kPlane2Units), "a", Stop::illegal,
     2, 4, 0x20B9F},
    {"no cell replaced and counted", Target::text, FLAG_REPLACE_INVALID, Source::utf8, "a" + kPlane2 + "\xC2\xA0",
     "a??", Stop::end, SIZE_MAX, 0, encode::kNoCharacter, 2},
    {"no cell as forms of its UTF-8 bytes", Target::text, kHex, Source::utf8, "a" + kPlane2 + "b",
     "a" + ni({0xF0, 0xA0, 0xAE, 0x9F}) + "b", Stop::end, SIZE_MAX, 0, encode::kNoCharacter, 1},
    {"no cell as forms of its UTF-16LE bytes", Target::text, kHex, Source::utf16le, utf16(u"a" + kPlane2Units),
     "a" + ni({0x42, 0xD8, 0x9F, 0xDF}), Stop::end, SIZE_MAX, 0, encode::kNoCharacter, 1},
    {"no cell from UCS-4 as forms of its UTF-8 bytes", Target::text, kHex, Source::ucs4, ucs4(U"\U00020B9F\u00A0"),
     ni({0xF0, 0xA0, 0xAE, 0x9F}) + ni({0xC2, 0xA0}), Stop::end, SIZE_MAX, 0, encode::kNoCharacter, 2},
    {"no cell as process-code forms", Target::wchar, FLAG_NON_IDENTICAL_REPLACE_HEX, Source::utf8, kPlane2,
     widened(ni({0xF0, 0xA0, 0xAE, 0x9F})), Stop::end, SIZE_MAX, 0, encode::kNoCharacter, 1},
    {"no cell discarded, counted", Target::text, FLAG_NON_IDENTICAL_DISCARD | FLAG_NON_IDENTICAL_REPLACE_HEX,
     Source::utf8, "a" + kPlane2 + "b", "ab", Stop::end, SIZE_MAX, 0, encode::kNoCharacter, 1},
    {"a lone surrogate as forms of its bytes", Target::text, kHex, Source::utf16le, utf16(u"a\xDC00" "b"),
     "a" + il({0x00, 0xDC}) + "b"},
    {"a lone surrogate refused", Target::text, 0, Source::utf16le, utf16(u"a\xD800" "b"), "a", Stop::illegal, 2, 2},
    // Form texts: the letter as the form of its source bytes, uncounted.
    {"form texts escaped in UTF-8", Target::text, kHex, Source::utf8, "IL--41 NI--FF IIL--0A NI--fF IL--4",
     ni({'I'}) + "L--41 " + ni({'N'}) + "I--FF I" + ni({'I'}) + "L--0A NI--fF IL--4"},
    {"form texts escaped in UTF-16LE", Target::text, kHex, Source::utf16le, utf16(u"IL--41x"),
     ni({'I', 0}) + "L--41x"},
    {"form texts escaped in UCS-4", Target::text, FLAG_ILLEGAL_REPLACE_HEX, Source::ucs4, ucs4(U"NI--A4"),
     ni({'N'}) + "I--A4"},
    {"form texts escaped beside a no-cell character", Target::text, kHex, Source::utf8, "\xC2\xA0IL--41\xC2\xA0",
     ni({0xC2, 0xA0}) + ni({'I'}) + "L--41" + ni({0xC2, 0xA0}), Stop::end, SIZE_MAX, 0, encode::kNoCharacter, 2},
    {"forms restored after a no-cell character's forms", Target::text,
     FLAG_NON_IDENTICAL_REPLACE_HEX | FLAG_ILLEGAL_RESTORE_HEX, Source::utf8, "\xC2\xA0" "abIL--41",
     ni({0xC2, 0xA0}) + "abA", Stop::end, SIZE_MAX, 0, encode::kNoCharacter, 1},
    {"forms restored into text", Target::text, kRestore, Source::utf8, "aIL--A4NI--A2b", "a\xA4\xA2" "b"},
    {"forms restored from UTF-16LE", Target::text, kRestore, Source::utf16le, utf16(u"NI--8EIL--B6IL--4"),
     "\x8E\xB6IL--4"},
    {"process code restores nothing", Target::wchar, kRestore, Source::utf8, "IL--41", widened("IL--41")},
    // The end of the input.
    {"a cut UTF-8 sequence at the end", Target::text, 0, Source::utf8, "ab\xF0\x9F\x98", "ab", Stop::incomplete, 2, 3},
    {"a cut UTF-8 sequence replaced", Target::text, FLAG_REPLACE_INVALID, Source::utf8, "ab\xF0\x9F\x98", "ab?",
     Stop::end, SIZE_MAX, 0, encode::kNoCharacter, 1},
    {"an odd last byte", Target::text, 0, Source::utf16le, utf16(u"ab") + "c", "ab", Stop::incomplete, 4, 1},
    {"a high surrogate at the end", Target::text, FLAG_REPLACE_INVALID, Source::utf16le, utf16(u"a\xD800"), "a?",
     Stop::end, SIZE_MAX, 0, encode::kNoCharacter, 1},
    {"a cut UCS-4 word", Target::text, 0, Source::ucs4, ucs4(U"a") + std::string("b\0", 2), "a", Stop::incomplete, 4, 2},
    // The end of the whole input: a cut character is illegal input of its bytes.
    {"a cut UTF-8 sequence at the input's end as forms", Target::text, kHex, Source::utf8, "ab\xF0\x9F\x98",
     "ab" + il({0xF0, 0x9F, 0x98}), Stop::end, SIZE_MAX, 0, encode::kNoCharacter, 0, true},
    {"a cut UTF-8 sequence at the end of a call stays incomplete", Target::text, kHex, Source::utf8, "ab\xF0\x9F\x98",
     "ab", Stop::incomplete, 2, 3},
    {"a cut UTF-8 sequence at the input's end discarded", Target::text, FLAG_ILLEGAL_DISCARD, Source::utf8, "ab\xE3\x81",
     "ab", Stop::end, SIZE_MAX, 0, encode::kNoCharacter, 0, true},
    {"a cut UTF-8 sequence at the input's end replaced once", Target::text, FLAG_REPLACE_INVALID | FLAG_ILLEGAL_REPLACE_HEX,
     Source::utf8, "ab\xE3\x81", "ab?", Stop::end, SIZE_MAX, 0, encode::kNoCharacter, 1, true},
    {"a cut UTF-8 sequence at the input's end, no flag for it", Target::text, FLAG_NON_IDENTICAL_REPLACE_HEX,
     Source::utf8, "ab\xE3\x81", "ab", Stop::incomplete, 2, 2, encode::kNoCharacter, 0, true},
    {"a cut UTF-8 sequence at the input's end as process-code forms", Target::wchar, FLAG_ILLEGAL_REPLACE_HEX,
     Source::utf8, "a\xE3", widened("a" + il({0xE3})), Stop::end, SIZE_MAX, 0, encode::kNoCharacter, 0, true},
    {"an odd last byte at the input's end as its form", Target::text, kHex, Source::utf16le, utf16(u"ab") + "c",
     "ab" + il({'c'}), Stop::end, SIZE_MAX, 0, encode::kNoCharacter, 0, true},
    {"a high surrogate at the input's end as forms", Target::text, kHex, Source::utf16le, utf16(u"a\xD83D"),
     "a" + il({0x3D, 0xD8}), Stop::end, SIZE_MAX, 0, encode::kNoCharacter, 0, true},
    {"a high surrogate and an odd byte at the input's end", Target::text, kHex, Source::utf16le,
     utf16(u"a\xD83D") + "c", "a" + il({0x3D, 0xD8, 'c'}), Stop::end, SIZE_MAX, 0, encode::kNoCharacter, 0, true},
    {"a high surrogate at the input's end discarded", Target::text, FLAG_ILLEGAL_DISCARD, Source::utf16le,
     utf16(u"a\xD83D"), "a", Stop::end, SIZE_MAX, 0, encode::kNoCharacter, 0, true},
    {"a high surrogate at the end of a call stays incomplete", Target::text, kHex, Source::utf16le, utf16(u"a\xD83D"),
     "a", Stop::incomplete, 2, 2},
};

// Runs one case with a given block size and output room. The expected values don't depend on
// either, so a difference between two runs of a case points at how the frame resumes between
// calls.
void expect_case(const Case &c, size_t block, size_t room) {
    const FrameRun r = encode_run(c.target, c.flags, c.source, c.in, block, room, c.input_ends);
    const std::string where = std::string(c.what) + ", blocks of " + std::to_string(block) + ", room " + std::to_string(room);
    // A failed ASSERT returns from this helper only: the other checks of this run are skipped, as
    // they would mostly repeat the failure, and the caller's loops go on.
    ASSERT_EQ(r.out, c.out) << where;
    EXPECT_EQ(r.stop, c.stop) << where;
    // An offset into the whole input, summed over the calls, not into the last block.
    EXPECT_EQ(r.consumed, c.consumed == SIZE_MAX ? c.in.size() : c.consumed) << where;
    EXPECT_EQ(r.error_length, c.error_length) << where;
    EXPECT_EQ(r.character, c.character) << where;
    EXPECT_EQ(r.irreversible, c.irreversible) << where;
}

TEST(EncodeFrame, CasesWhole) {
    // encode_run takes the smaller of the block size and what is left, so SIZE_MAX hands over the
    // whole input in one final call.
    for (const Case &c : kCases) expect_case(c, SIZE_MAX, 1 << 16);
}

// Every block size and every room from the least in which each character
// fits: the same output, stop, offset and count as in one call.
TEST(EncodeFrame, CasesInEveryBlockAndRoom) {
    // With blocks of one byte, the three bytes of U+3042 arrive as E3, then E3 81, then E3 81 82,
    // since encode_run offers the held-back bytes again with each new one.
    for (const Case &c : kCases)
        for (size_t block = 1; block <= c.in.size(); ++block)
            for (size_t room : {encode::kLeastRoom, encode::kLeastRoom + 1, size_t{100}, size_t{1} << 16})
                expect_case(c, block, room);
    // Thirty neighbouring rooms shift the point where output runs out byte by byte. Blocks of 3
    // are no multiple of a UTF-16 unit or a UCS-4 word, so they also cut inside these.
    for (const Case &c : kCases)
        for (size_t room = encode::kLeastRoom; room < encode::kLeastRoom + 30; ++room) expect_case(c, 3, room);
}

// What a call that is not final holds back, and what the final one does.
TEST(EncodeFrame, HeldBackTails) {
    struct Hold {
        const char *what;
        uint32_t flags;
        Source source;
        std::string in;
        // Counted from the start of the input: of "ab" with E3 81 after it, 2 are taken and 2 left
        // for the next call.
        size_t taken;  // by a call that is not final
    };
    // A tail is held only while it could still become something else. "IL-+" can no longer be a
    // form text, so all 6 bytes go. Of D800 D800 D842 only the last unit may yet find its pair, so
    // 6 of 8 bytes go. The largest tail is a UCS-4 form text lacking its last byte: five words and
    // three bytes, 23 in all.
    const Hold holds[] = {
        {"a cut UTF-8 sequence", 0, Source::utf8, "ab\xE3\x81", 2},
        {"a form text's start, escaping", kHex, Source::utf8, "abIL--4", 2},
        {"a form text's start, restoring", kRestore, Source::utf8, "abNI-", 2},
        {"a letter alone", kHex, Source::utf8, "abI", 2},
        {"no form text without those flags", FLAG_REPLACE_INVALID, Source::utf8, "abIL--4", 7},
        {"not a form text's start", kHex, Source::utf8, "abIL-+", 6},
        {"an odd byte", 0, Source::utf16le, utf16(u"ab") + "c", 4},
        {"a high surrogate", 0, Source::utf16le, utf16(u"a\xD83D"), 2},
        {"a UTF-16LE form text's start", kRestore, Source::utf16le, utf16(u"aIL--A"), 2},
        {"lone high surrogates before a held one", kHex, Source::utf16le, utf16(u"a\xD800\xD800\xD842"), 6},
        {"a cut word", 0, Source::ucs4, ucs4(U"a") + "b", 4},
        {"a UCS-4 form text's start", kHex, Source::ucs4, ucs4(U"aNI"), 4},
        {"the most held back", kHex, Source::ucs4, ucs4(U"aIL--4") + std::string("1\0\0", 3), 4},
    };
    for (const Hold &h : holds) {
        const icv_module &m = reverse_module(Target::text);
        icv_state *cd = m.open_attr(static_cast<int>(h.flags), nullptr);
        unsigned char out[256];
        const auto *in = reinterpret_cast<const unsigned char *>(h.in.data());
        // The call is not final, so stopping at the end with bytes left over means "give me more",
        // not a fault.
        const encode::Encoded e = encode::encode_block(m, *cd, h.source, in, h.in.size(), false, out, sizeof out);
        EXPECT_EQ(e.stop, Stop::end) << h.what;
        EXPECT_EQ(e.consumed, h.taken) << h.what;
        // The subtraction is unsigned, so a consumed count beyond the input would wrap to a huge
        // number and fail here too.
        EXPECT_LE(h.in.size() - e.consumed, encode::kMostHeldBack) << h.what;
        m.close(cd);
    }
}

// A character that does not fit is not counted: the replacement writers
// count before they know that it fits, and the frame gives that back.
TEST(EncodeFrame, NoRoomCountsNothing) {
    const icv_module &m = reverse_module(Target::text);
    // The explicit uint32_t gives both list elements one type, which the deduction of the loop's
    // list needs.
    for (uint32_t flags : {uint32_t{FLAG_REPLACE_INVALID}, kHex}) {
        icv_state *cd = m.open_attr(static_cast<int>(flags), nullptr);
        const std::string in = "ab" + kPlane2;
        unsigned char out[64];
        const auto *p = reinterpret_cast<const unsigned char *>(in.data());
        // The frame is told of only 2 bytes of room, though the array is larger: "ab" fills them,
        // and neither "?" nor the first form fits after it.
        const encode::Encoded e = encode::encode_block(m, *cd, Source::utf8, p, in.size(), true, out, 2);
        EXPECT_EQ(e.stop, Stop::no_room) << flags;
        // The no-cell character is left whole, so that a next call can convert it from its first
        // byte.
        EXPECT_EQ(e.consumed, 2u) << flags;
        EXPECT_EQ(e.produced, 2u) << flags;
        EXPECT_EQ(e.irreversible, 0u) << flags;
        // The descriptor's own counter must be back at zero as well: the character is converted
        // again on the next call and would otherwise be counted twice.
        EXPECT_EQ(cd->non_identical_count, 0) << flags;
        m.close(cd);
    }
}

}  // namespace
