// The modules from UTF-16LE as a host drives them: a table of cases with the
// bytes each must give, every case replayed at every output room and at
// every input split that cannot change what it means; the one-shot
// string conversion; the descriptor's entry points.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "tests/from_unicode/reverse_modules.h"
#include "tests/support/conversion_driver.h"

namespace {

using B = Bytes;
// The two targets get one-letter names to keep the table rows short; T selects the text module and
// P the process-code module wherever a row, a helper or a test passes them to reverse_module.
constexpr Target T = Target::kText;
constexpr Target P = Target::kProcessCode;
// Stands for the whole length of the input, so that a succeeding row need not count its bytes;
// expect_outcome puts c.input.size() in its place.
constexpr size_t kAll = SIZE_MAX;

// One row of the table, run whole, at every room and at the permitted splits. The defaults
// describe a success that consumes everything and counts nothing, so a failing row must give both
// error and consumed: NoCellFails expects 0x41 written, EILSEQ, and 2 bytes consumed.
struct Case {
    const char *name;
    Target target;
    uint32_t flags;
    Bytes input;
    // For a failing row this is what was written for the characters before the one that failed.
    Bytes output;           // the committed output
    int error = 0;          // errno of the failure; 0: success
    // On failure this is the offset where the offending character begins. In PairFailsWhole it is
    // 2, which shows that the pair after the letter is not consumed by halves.
    size_t consumed = kAll; // input bytes consumed
    // A character without a cell counts once however many forms it becomes, so PairAsFourForms has
    // 1. Illegal input counts only where it is replaced, and then for each byte:
    // LoneHighReplacedPerByte has 2, while the discarded and hex-form rows have 0.
    int32_t count = 0;      // non_identical_count afterwards
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case;
// without it a failing row would be printed as raw bytes rather than by name.
std::ostream &operator<<(std::ostream &os, const Case &c) { return os << c.name; }

// Process-code values (4 bytes each, low byte first).
B pc(std::initializer_list<uint32_t> values) { return units(values); }
// A hex form of each byte, in the target's units.
B forms(Target t, const char *prefix, std::initializer_list<uint8_t> bytes) {
    B b;
    // The bytes are given in input order, low byte first, so U+0E01 is passed as {0x01, 0x0E} and
    // gives two forms, one after the other.
    for (uint8_t x : bytes) {
        const B f = t == T ? form_text(prefix, x) : form_process_code(prefix, x);
        b.insert(b.end(), f.begin(), f.end());
    }
    return b;
}
// Each ASCII character as process code.
B pc_text(const char *s) {
    B b;
    // An ASCII character's process code is its own value, so 'x' becomes 78 00 00 00. The loop
    // ends at the terminator, so a NUL has to be written with pc instead.
    for (const char *p = s; *p; ++p) b.insert(b.end(), {uint8_t(*p), 0, 0, 0});
    return b;
}

constexpr uint16_t kThai = 0x0E01;  // no cell in any code set
const B kThaiUnit = u16({kThai});
// 0x1F600 - 0x10000 is 0xF600; its upper ten bits, 0x3D, give D83D and its lower ten, 0x200, give
// DE00. As bytes that is 3D D8 00 DE, the order in which PairAsFourForms expects its forms.
const B kPair = u16({0xD83D, 0xDE00});  // U+1F600, outside the BMP

// The rows use kThaiUnit and kPair, which must stay defined above because objects in one file are
// initialised in order. Names become test names, so they must be unique and hold only letters,
// digits and underscores. Text and process code correspond by the low seven bits of each byte:
// U+3042 is A4 A2 in text, and 0x30000000 | 0x24 << 7 | 0x22 = 0x30001222 as process code.
const Case kCases[] = {
    // ---- a cell of every code set
    {"EveryCodeSetAsText", T, 0, u16({0x41, 0x3042, 0xFF71, 0x00E9, 0x0085}),
     B{0x41, 0xA4, 0xA2, 0x8E, 0xB1, 0x8F, 0xAB, 0xB1, 0x85}},
    {"EveryCodeSetAsProcessCode", P, 0, u16({0x41, 0x3042, 0xFF71, 0x00E9, 0x0085}),
     pc({0x41, 0x30001222, 0x10000031, 0x200015B1, 0x85})},
    {"NulIsAnOrdinaryCharacter", T, 0, u16({0, 0x41}), B{0x00, 0x41}},
    {"NulAsProcessCode", P, 0, u16({0}), pc({0})},
    {"LastCellsOfEachKanjiSet", T, 0, u16({0xE757, 0xE3AB}), B{0x8F, 0xFE, 0xFE, 0xFE, 0xFE}},

    // ---- where several cells decode to one character
    {"LowestCellWithinCodeSet1", T, 0, u16({0x2252}), B{0xA2, 0xE2}},
    {"CodeSet1BeforeCodeSet3", T, 0, u16({0x2116}), B{0xAD, 0xE2}},
    {"CodeSet1BeforeTheEightBitValue", P, 0, u16({0x00A7}), pc({0x300010F8})},
    {"CodeSet3BeforeTheEightBitValue", P, 0, u16({0x00E9}), pc({0x200015B1})},

    // ---- 8-bit values: text carries only C1 controls that are no single shift
    {"C1ControlsAsText", T, 0, u16({0x80, 0x8D, 0x90, 0x9F}), B{0x80, 0x8D, 0x90, 0x9F}},
    {"SingleShiftValueHasNoTextCell", T, 0, u16({0x41, 0x8E}), B{0x41}, EILSEQ, 2},
    {"Ss3ValueHasNoTextCell", T, FLAG_REPLACE_INVALID, u16({0x8F}), B{0x3F}, 0, kAll, 1},
    {"LatinWithoutJisCellHasNoTextCell", T, FLAG_NON_IDENTICAL_REPLACE_HEX, u16({0xA0}), forms(T, "NI--", {0xA0, 0x00}),
     0, kAll, 1},
    {"EightBitValuesAsProcessCode", P, 0, u16({0x8E, 0x8F, 0xA0, 0xFF}), pc({0x8E, 0x8F, 0xA0, 0x200015F3})},

    // ---- a character without a cell
    {"NoCellFails", T, 0, concat({u16({0x41}), kThaiUnit, u16({0x42})}), B{0x41}, EILSEQ, 2},
    {"NoCellFailsAsProcessCode", P, 0, kThaiUnit, B{}, EILSEQ, 0},
    {"NoCellDiscarded", T, FLAG_NON_IDENTICAL_DISCARD, concat({u16({0x41}), kThaiUnit, u16({0x42})}), B{0x41, 0x42},
     0, kAll, 1},
    {"NoCellTransliteratedIsSkipped", T, FLAG_NON_IDENTICAL_TRANSLITERATE, kThaiUnit, B{}, 0, kAll, 1},
    {"NoCellDiscardWinsOverReplacement", T, FLAG_NON_IDENTICAL_DISCARD | FLAG_REPLACE_INVALID, kThaiUnit, B{}, 0,
     kAll, 1},
    {"NoCellReplaced", T, FLAG_REPLACE_INVALID, concat({u16({0x41}), kThaiUnit, u16({0x42})}), B{0x41, 0x3F, 0x42},
     0, kAll, 1},
    {"NoCellReplacedAsProcessCode", P, FLAG_REPLACE_INVALID, kThaiUnit, pc({0x3F}), 0, kAll, 1},
    {"NoCellAsTwoForms", T, FLAG_NON_IDENTICAL_REPLACE_HEX, concat({u16({0x41}), kThaiUnit}),
     concat({B{0x41}, forms(T, "NI--", {0x01, 0x0E})}), 0, kAll, 1},
    {"NoCellAsTwoProcessCodeForms", P, FLAG_NON_IDENTICAL_REPLACE_HEX, kThaiUnit, forms(P, "NI--", {0x01, 0x0E}), 0,
     kAll, 1},
    {"PairAsFourForms", T, FLAG_NON_IDENTICAL_REPLACE_HEX, concat({kPair, u16({0x42})}),
     concat({forms(T, "NI--", {0x3D, 0xD8, 0x00, 0xDE}), B{0x42}}), 0, kAll, 1},
    {"PairReplacedOnce", T, FLAG_REPLACE_INVALID, kPair, B{0x3F}, 0, kAll, 1},
    {"PairFailsWhole", T, 0, concat({u16({0x41}), kPair}), B{0x41}, EILSEQ, 2},
    {"PairAsProcessCodeForms", P, FLAG_NON_IDENTICAL_REPLACE_HEX, kPair, forms(P, "NI--", {0x3D, 0xD8, 0x00, 0xDE}), 0,
     kAll, 1},

    // ---- lone surrogates: illegal input of two bytes
    {"LoneHighFails", T, 0, u16({0x41, 0xD800, 0x42}), B{0x41}, EILSEQ, 2},
    {"LoneHighDiscarded", T, FLAG_ILLEGAL_DISCARD, u16({0x41, 0xD800, 0x42}), B{0x41, 0x42}},
    {"LoneHighAsForms", T, FLAG_ILLEGAL_REPLACE_HEX, u16({0xD800, 0x42}),
     concat({forms(T, "IL--", {0x00, 0xD8}), B{0x42}})},
    {"LoneHighReplacedPerByte", T, FLAG_REPLACE_INVALID, u16({0xD800, 0x41}), B{0x3F, 0x3F, 0x41}, 0, kAll, 2},
    {"LoneLowAsForms", T, FLAG_ILLEGAL_REPLACE_HEX, u16({0xDFFF}), forms(T, "IL--", {0xFF, 0xDF})},
    {"HighBeforeAPairIsLone", T, FLAG_ILLEGAL_REPLACE_HEX | FLAG_NON_IDENTICAL_REPLACE_HEX,
     u16({0xDBFF, 0xD800, 0xDC00}),
     concat({forms(T, "IL--", {0xFF, 0xDB}), forms(T, "NI--", {0x00, 0xD8, 0x00, 0xDC})}), 0, kAll, 1},
    {"LowBeforeHighIsLone", T, FLAG_ILLEGAL_DISCARD, u16({0xDC00, 0xD800, 0x41}), B{0x41}},
    {"NonIdenticalBitsLeaveIllegalInputFailing", T, FLAG_NON_IDENTICAL_REPLACE_HEX | FLAG_ILLEGAL_RESTORE_HEX,
     u16({0xDC00}), B{}, EILSEQ, 0},
    {"LoneSurrogateAsProcessCodeForms", P, FLAG_ILLEGAL_REPLACE_HEX, u16({0xDC00}), forms(P, "IL--", {0x00, 0xDC})},

    // ---- the incomplete tail
    {"OddByteIsIncomplete", T, 0, concat({u16({0x41}), B{0x42}}), B{0x41}, EINVAL, 2},
    {"OddByteReplaced", T, FLAG_REPLACE_INVALID, concat({u16({0x41}), B{0x42}}), B{0x41, 0x3F}, 0, kAll, 1},
    {"HighSurrogateLastIsIncomplete", T, 0, u16({0x41, 0xD83D}), B{0x41}, EINVAL, 2},
    {"HighSurrogateLastReplaced", T, FLAG_REPLACE_INVALID, u16({0xD83D}), B{0x3F}, 0, kAll, 1},
    {"HighSurrogateAndOddByteReplacedOnce", T, FLAG_REPLACE_INVALID, concat({u16({0xD83D}), B{0xDE}}), B{0x3F}, 0,
     kAll, 1},
    {"TailReplacedAsProcessCode", P, FLAG_REPLACE_INVALID, B{0x41}, pc({0x3F}), 0, kAll, 1},

    // ---- restoration: text only, either prefix under either bit
    {"FormRestored", T, FLAG_ILLEGAL_RESTORE_HEX, ascii_utf16("xIL--41y"), B{0x78, 0x41, 0x79}},
    {"OtherPrefixRestoredToo", T, FLAG_ILLEGAL_RESTORE_HEX, ascii_utf16("NI--C0"), B{0xC0}},
    {"FormRestoredRaw", T, FLAG_NON_IDENTICAL_RESTORE_HEX, ascii_utf16("IL--8EIL--00"), B{0x8E, 0x00}},
    {"LowerCaseDigitIsNoForm", T, FLAG_ILLEGAL_RESTORE_HEX, ascii_utf16("IL--4a"), text("IL--4a")},
    {"FormCutByTheInputEndIsText", T, FLAG_ILLEGAL_RESTORE_HEX, ascii_utf16("IL--4"), text("IL--4")},
    {"NoRestoreBitNoRestoration", T, 0, ascii_utf16("IL--41"), text("IL--41")},
    {"ProcessCodeDoesNotRestore", P, FLAG_ILLEGAL_RESTORE_HEX, ascii_utf16("IL--41"), pc_text("IL--41")},
    {"RestorationBeforeEscaping", T, FLAG_ILLEGAL_RESTORE_HEX | FLAG_NON_IDENTICAL_REPLACE_HEX,
     ascii_utf16("IL--41"), B{0x41}},

    // ---- escaping: a step that writes forms writes a form text's letter as forms
    {"FormTextEscaped", T, FLAG_NON_IDENTICAL_REPLACE_HEX, ascii_utf16("IL--41"),
     concat({forms(T, "NI--", {0x49, 0x00}), text("L--41")})},
    {"OtherPrefixEscapedUnderTheIllegalBit", T, FLAG_ILLEGAL_REPLACE_HEX, ascii_utf16("aNI--FF"),
     concat({text("a"), forms(T, "NI--", {0x4E, 0x00}), text("I--FF")})},
    {"OnlyTheLetterThatBeginsTheForm", T, FLAG_ILLEGAL_REPLACE_HEX, ascii_utf16("NIL--41"),
     concat({text("N"), forms(T, "NI--", {0x49, 0x00}), text("L--41")})},
    {"CutFormTextNotEscaped", T, FLAG_NON_IDENTICAL_REPLACE_HEX, ascii_utf16("IL--4"), text("IL--4")},
    {"MalformedFormTextNotEscaped", T, FLAG_NON_IDENTICAL_REPLACE_HEX, ascii_utf16("IL-_41NI--4g"),
     text("IL-_41NI--4g")},
    {"NoHexBitNoEscaping", T, FLAG_NON_IDENTICAL_DISCARD, ascii_utf16("IL--41"), text("IL--41")},
    {"FormTextEscapedAsProcessCode", P, FLAG_ILLEGAL_REPLACE_HEX, ascii_utf16("NI--00"),
     concat({forms(P, "NI--", {0x4E, 0x00}), pc_text("I--00")})},
};

// The fixture holds no state; it only ties the three test bodies below to the rows, each body
// running once for each row.
class Conversion : public testing::TestWithParam<Case> {};

// Whether a cut here leaves the input's meaning as it was: a tail is
// replaced only at the end of the input, so with FLAG_REPLACE_INVALID a cut
// must fall between characters; a form text is restored or escaped only
// whole, so under those behaviours no cut may fall inside one.
bool cut_keeps_meaning(const Case &c, size_t at) {
    // Reads a unit low byte first from a byte offset; the caller must make sure that i + 1 is
    // inside the input.
    auto unit = [&](size_t i) { return static_cast<uint16_t>(c.input[i] | c.input[i + 1] << 8); };
    if (c.flags & FLAG_REPLACE_INVALID) {
        // A cut after an odd number of bytes leaves half a unit at the end of the first piece,
        // which would be replaced as a tail although its other half follows.
        if (at % 2 != 0) return false;
        // A high surrogate at the end of a piece is an incomplete tail and is replaced once. In
        // LoneHighReplacedPerByte a cut at 2 would thus give one replacement for D800 where the
        // row expects two, and in PairReplacedOnce it would break up the pair.
        if (at >= 2 && (unit(at - 2) & 0xFC00) == 0xD800) return false;
    }
    if (c.flags & (uint32_t{FLAG_MASK_RESTORE} | FLAG_ILLEGAL_REPLACE_HEX | FLAG_NON_IDENTICAL_REPLACE_HEX)) {
        for (size_t i = 0; i + 1 < c.input.size() && i < at; i += 2)
            if ((unit(i) == 'I' || unit(i) == 'N') && at < i + 12) return false;
    }
    return true;
}

// The checks common to the three ways of running a row. The count is left to the callers, because
// a retried call may raise it.
void expect_outcome(const Case &c, const Outcome &o) {
    EXPECT_EQ(o.fault, "");
    // Compared as hex text so that a failure shows readable bytes.
    EXPECT_EQ(hex(o.output), hex(c.output));
    EXPECT_EQ(o.error, c.error);
    EXPECT_EQ(o.consumed, c.consumed == kAll ? c.input.size() : c.consumed);
}

TEST_P(Conversion, Whole) {
    const Case &c = GetParam();
    const icv_module &m = reverse_module(c.target);
    // A new descriptor for each run, because the count goes on from call to call for as long as a
    // descriptor is open.
    OpenDescriptor cd(m, static_cast<int>(c.flags));
    const Outcome o = convert_whole(m.iconv, cd.cd, c.input);
    expect_outcome(c, o);
    EXPECT_EQ(cd->non_identical_count, c.count);
    // A successful call returns the count, while a failing one returns the error value, so the two
    // can be compared only for rows that succeed.
    if (c.error == 0) {
        EXPECT_EQ(o.result, static_cast<size_t>(c.count));
    }
}

// Every room from none to the whole output, each call resumed where the
// last stopped: what is committed is whole characters only.
TEST_P(Conversion, AtEveryOutputRoom) {
    const Case &c = GetParam();
    const icv_module &m = reverse_module(c.target);
    // EveryCodeSetAsText has nine bytes of output, so it runs with rooms 0 to 9, and its two- and
    // three-byte cells meet a buffer that ends at each point inside them.
    for (size_t room = 0; room <= c.output.size(); ++room) {
        SCOPED_TRACE("room " + std::to_string(room));
        OpenDescriptor cd(m, static_cast<int>(c.flags));
        const Outcome o = convert_pieces(m.iconv, cd.cd, c.input, {}, [room] { return room; });
        expect_outcome(c, o);
        // Counted again when retried after E2BIG.
        EXPECT_GE(cd->non_identical_count, c.count);
    }
}

TEST_P(Conversion, AtEveryInputSplit) {
    const Case &c = GetParam();
    const icv_module &m = reverse_module(c.target);
    // Both pieces hold at least one byte, so a one-byte input such as TailReplacedAsProcessCode
    // has no split to run.
    for (size_t split = 1; split < c.input.size(); ++split) {
        if (!cut_keeps_meaning(c, split)) continue;
        SCOPED_TRACE("split " + std::to_string(split));
        OpenDescriptor cd(m, static_cast<int>(c.flags));
        // The room is ample: the greatest growth is one input byte written as a process-code form,
        // six characters of four bytes, which is 24 bytes and less than 32. No call therefore runs
        // out of output.
        const Outcome o =
            convert_pieces(m.iconv, cd.cd, c.input, {split, c.input.size()}, [&] { return c.input.size() * 32; });
        expect_outcome(c, o);
        // Exact here, unlike in the test of the rooms, because nothing is retried for want of
        // output.
        EXPECT_EQ(cd->non_identical_count, c.count);
    }
}

// The row's name ends the test's name, as in Cases/Conversion.Whole/NulAsProcessCode, so one row
// can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Cases, Conversion, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

// ---- the one-shot string conversion

struct StringCase {
    const char *name;
    Target target;
    int flags;
    Bytes input;
    // The bytes of output offered, which may be fewer than the input needs: OutputTooSmall gives
    // 3, enough for one two-byte cell, and the second character stays unread.
    size_t room;
    Bytes output;
    // On success the number of characters replaced, so Replaces expects 1.
    size_t result;  // ICV_FAILED with error
    int error;
    // Input bytes not consumed. StopsAtNul starts with 6 and leaves 4, since the NUL it stops at
    // is itself left unread.
    size_t input_left;
};

// These rows fix how the one-shot call differs from the descriptor's: a NUL ends the input unless
// FLAG_KEEP_NUL is given, and the hex-form flag has no effect, so HonoursOnlyNulAndReplacement
// fails with EILSEQ where iconv would write forms.
const StringCase kStringCases[] = {
    {"StopsAtNul", T, 0, u16({0x41, 0, 0x42}), 16, B{0x41}, 0, 0, 4},
    {"KeepsNul", T, FLAG_KEEP_NUL, u16({0x41, 0, 0x42}), 16, B{0x41, 0x00, 0x42}, 0, 0, 0},
    {"StopsAtNulAsProcessCode", P, 0, u16({0x41, 0, 0x42}), 16, pc({0x41}), 0, 0, 4},
    {"HonoursOnlyNulAndReplacement", T, FLAG_NON_IDENTICAL_REPLACE_HEX, u16({0x41, kThai}), 16, B{0x41}, ICV_FAILED,
     EILSEQ, 2},
    {"Replaces", T, FLAG_REPLACE_INVALID, u16({kThai, 0x41}), 16, B{0x3F, 0x41}, 1, 0, 0},
    {"OutputTooSmall", T, 0, u16({0x3042, 0x3042}), 3, B{0xA4, 0xA2}, ICV_FAILED, E2BIG, 2},
    {"IncompleteTail", P, 0, B{0x41, 0x00, 0x42}, 16, pc({0x41}), ICV_FAILED, EINVAL, 1},
};

class StringConversion : public testing::TestWithParam<StringCase> {};

TEST_P(StringConversion, Converts) {
    const StringCase &c = GetParam();
    // A copy, because the entry point takes a pointer to non-const characters and the row is
    // const.
    Bytes input = c.input;
    Bytes out(c.room + 1, 0xEE);
    // Both lengths go in as what is available and come back as what remains, which is why the
    // checks below subtract.
    size_t inlen = input.size();
    size_t outlen = c.room;
    // Cleared so that a value left by an earlier call cannot pass for this one's error.
    errno = 0;
    const size_t result = reverse_module(c.target)
                              .iconvstr(reinterpret_cast<char *>(input.data()), &inlen,
                                        reinterpret_cast<char *>(out.data()), &outlen, c.flags);
    EXPECT_EQ(result, c.result);
    if (c.result == ICV_FAILED) {
        EXPECT_EQ(errno, c.error);
    }
    EXPECT_EQ(inlen, c.input_left);
    // This must stop the test: with outlen above the room the subtraction in the next check would
    // wrap round and the range would run outside the buffer.
    ASSERT_LE(outlen, c.room);
    EXPECT_EQ(hex(Bytes(out.begin(), out.begin() + static_cast<long>(c.room - outlen))), hex(c.output));
}

INSTANTIATE_TEST_SUITE_P(Cases, StringConversion, testing::ValuesIn(kStringCases),
                         [](const testing::TestParamInfo<StringCase> &info) { return std::string(info.param.name); });

// ---- the descriptor

class EntryPoints : public testing::TestWithParam<Target> {};

TEST_P(EntryPoints, OpenGivesTheDefaults) {
    const icv_module &m = reverse_module(GetParam());
    // The second argument is not the address of an object, so the open succeeds only if the module
    // never reads through it.
    icv_state *opened[] = {m.open(), m.open_attr(0x1002, reinterpret_cast<void *>(1))};
    // Paired by index with the descriptors above: a plain open has no behaviour bits, and
    // open_attr keeps those it was given.
    const uint32_t behavior[] = {0, 0x1002};
    for (int i = 0; i < 2; ++i) {
        icv_state *cd = opened[i];
        ASSERT_NE(cd, ICV_OPEN_FAILED);
        EXPECT_EQ(cd->behavior, behavior[i]);
        EXPECT_EQ(cd->little_endian, 1);
        EXPECT_EQ(cd->bom_written, 1);
        EXPECT_EQ(cd->replacement_char, 0x3Fu);
        // Joined by OR, so one check fails if a bit is set in any of the four.
        EXPECT_EQ(cd->shift_state | cd->non_identical_count | cd->query_word | cd->string_mode, 0);
        EXPECT_EQ(cd->spare_word, 0u);
        EXPECT_EQ(cd->esc_history, nullptr);
        m.close(cd);
    }
}

// The steps after the first share one descriptor and build on each other, so their order matters.
TEST_P(EntryPoints, CloseAndControl) {
    const icv_module &m = reverse_module(GetParam());
    errno = 0;
    m.close(nullptr);
    EXPECT_EQ(errno, EBADF);

    OpenDescriptor cd(m, 0x0202);
    int arg = 0;
    // The behaviour comes back both as the result and through arg, and both are checked.
    EXPECT_EQ(m.iconvctl(cd.cd, CTL_GET_BEHAVIOR, &arg), 0x0202);
    EXPECT_EQ(arg, 0x0202);
    arg = 1;
    EXPECT_EQ(m.iconvctl(cd.cd, CTL_SET_DISCARD, &arg), 0);
    // The former bits are gone rather than added to: 0x0202 joined with 0x0900 would read 0x0B02.
    EXPECT_EQ(cd->behavior, 0x0900u);
    EXPECT_EQ(m.iconvctl(cd.cd, CTL_SET_TRANSLITERATE, &arg), -1);
    EXPECT_EQ(errno, ENOTSUP);
    // The behaviour is read afresh by the next call.
    arg = FLAG_REPLACE_INVALID;
    // Without this behaviour the character converted next has no cell and would fail with EILSEQ.
    EXPECT_EQ(m.iconvctl(cd.cd, CTL_SET_BEHAVIOR, &arg), 0);
    const Outcome o = convert_whole(m.iconv, cd.cd, kThaiUnit);
    EXPECT_EQ(o.error, 0);
    // One replacement, and the first conversion on this descriptor, so the running count is 1.
    EXPECT_EQ(o.result, 1u);
}

// The flush call and an empty input change nothing; the result is the
// running count since open.
TEST_P(EntryPoints, FlushEmptyInputAndRunningCount) {
    const icv_module &m = reverse_module(GetParam());
    OpenDescriptor cd(m, FLAG_REPLACE_INVALID);
    // The same input twice gives 1 and then 2, which shows that a call does not start the count
    // again.
    EXPECT_EQ(convert_whole(m.iconv, cd.cd, kThaiUnit).result, 1u);
    EXPECT_EQ(convert_whole(m.iconv, cd.cd, kThaiUnit).result, 2u);

    unsigned char out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    char *outp = reinterpret_cast<char *>(out);
    size_t outleft = sizeof out;
    char *null_input = nullptr;
    // Not zero, so the two calls below must recognise a flush by the null input and not by an
    // empty length.
    size_t inleft = 7;
    // A flush may be asked for with a null pointer or with a pointer to a null one. Both return 0,
    // whereas the empty input further down returns the running count, 2.
    EXPECT_EQ(m.iconv(cd.cd, nullptr, &inleft, &outp, &outleft), 0u);
    EXPECT_EQ(m.iconv(cd.cd, &null_input, &inleft, &outp, &outleft), 0u);
    char input[2] = {0x41, 0};
    char *inp = input;
    inleft = 0;
    EXPECT_EQ(m.iconv(cd.cd, &inp, &inleft, &outp, &outleft), 2u);
    // None of the three calls may have moved a pointer, used output room or written a byte.
    EXPECT_EQ(inp, input);
    EXPECT_EQ(outp, reinterpret_cast<char *>(out));
    EXPECT_EQ(outleft, sizeof out);
    EXPECT_EQ(inleft, 0u);
    EXPECT_EQ(out[0], 0xEE);
    EXPECT_EQ(cd->non_identical_count, 2);
}

// As the forward module: errno says EILSEQ after illegal input that a
// behaviour dealt with, though the call succeeds.
TEST_P(EntryPoints, HandledIllegalInputLeavesEilseq) {
    const icv_module &m = reverse_module(GetParam());
    OpenDescriptor cd(m, FLAG_ILLEGAL_DISCARD);
    // D800 is followed by a letter and not by a low surrogate, so it is illegal input rather than
    // an incomplete tail; it is discarded and the letter converted.
    Bytes input = u16({0xD800, 0x41});
    unsigned char out[8];
    char *inp = reinterpret_cast<char *>(input.data());
    char *outp = reinterpret_cast<char *>(out);
    size_t inleft = input.size();
    size_t outleft = sizeof out;
    // Cleared so that the EILSEQ found below can come only from this call.
    errno = 0;
    // Discarded illegal input is not counted, so the result is 0. A caller has to tell failure by
    // the result, since errno is set here as well.
    EXPECT_EQ(m.iconv(cd.cd, &inp, &inleft, &outp, &outleft), 0u);
    EXPECT_EQ(errno, EILSEQ);
    EXPECT_EQ(inleft, 0u);
}

// Every EntryPoints test runs against both modules, so a change to the descriptor's behaviour must
// hold for each of them.
INSTANTIATE_TEST_SUITE_P(Targets, EntryPoints, testing::Values(T, P),
                         [](const testing::TestParamInfo<Target> &info) {
                             return std::string(info.param == T ? "Text" : "ProcessCode");
                         });

}  // namespace
