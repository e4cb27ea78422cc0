// The conversion loop end to end through the loaded module: a table of
// cases with their expected bytes, each also replayed at every output room
// and every split of its input.
// ctest-labels: cpu_paths
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "tests/support/conversion_driver.h"
#include "tests/support/loaded_module.h"
#include "tests/support/test_support.h"

namespace {

// Feeds 4-byte process code values to the module's iconv and checks the UTF-16LE bytes, the error,
// the input consumed and the count of non-identical characters. One table drives two tests: the
// first runs each case behind runs of ordinary values, the second cuts its output room and its
// input at every point. The remaining tests cover what a descriptor carries from call to call: the
// running count, the behavior flags and string mode. Each test opens its own descriptors, since
// that state would otherwise leak between cases.
Bytes utf16(const char *text) { return ascii_utf16(text); }

// The two bytes without their high bits are 29 and 21, and 0x29 << 7 | 0x21 gives 0x14A1 below the
// code set bits 0x30000000.
constexpr uint32_t kUnmapped1 = 0x300014A1;  // code set 1, row 9 cell 1 (EUC A9 A1)
// Without a policy flag this value stops the call with EILSEQ, whereas kUnmapped1 is replaced by
// U+FFFD and counted.
constexpr uint32_t kIllegal = 0x30000021;

// The last four fields describe the case run alone from a new descriptor. On an error, expected
// and consumed cover what was converted before the offending value, so a caller can resume from
// there.
struct ConversionCase {
    const char *name;
    uint32_t flags;
    Bytes input;
    Bytes expected;    // committed output
    int error;         // 0: success
    size_t consumed;   // input bytes consumed
    int32_t count;     // non_identical_count afterwards
};

// Hex forms follow the value's bytes in memory, least significant first: 0x300014A1 gives A1, 14,
// 00, 30, each a form of six UTF-16 units. In the last case 4 + 4 + 4 + 1 = 13 bytes are consumed
// and the count is 2, one for the unmapped cell and one for the single tail byte; the illegal
// value's hex forms are not counted.
const ConversionCase kCases[] = {
    {"ASCII", 0, units({0x41}), {0x41, 0x00}, 0, 4, 0},
    {"ideographic space", 0, units({0x300010A1}), {0x00, 0x30}, 0, 4, 0},
    {"8-bit value passes through", 0, units({0x85}), {0x85, 0x00}, 0, 4, 0},
    {"half-width katakana", 0, units({0x10000021, 0x1000005F}), {0x61, 0xFF, 0x9F, 0xFF}, 0, 8, 0},
    {"JIS X 0212", 0, units({0x20003F7E, 0x20001137}), {0x57, 0xE7, 0x5E, 0xFF}, 0, 8, 0},
    {"backslash and tilde are ASCII", 0, units({0x5C, 0x7E}), {0x5C, 0x00, 0x7E, 0x00}, 0, 8, 0},
    {"ignored high bits", 0, units({0x80000041, 0xF00010A1}), {0x41, 0x00, 0x00, 0x30}, 0, 8, 0},
    {"NUL outside string mode", 0, units({0x41, 0, 0x42}), {0x41, 0, 0, 0, 0x42, 0}, 0, 12, 0},
    {"unmapped cell", 0, units({kUnmapped1}), {0xFD, 0xFF}, 0, 4, 1},
    {"unmapped, discarded", FLAG_NON_IDENTICAL_DISCARD, units({0x41, kUnmapped1, 0x42}), utf16("AB"), 0, 12, 1},
    {"unmapped, hex", FLAG_NON_IDENTICAL_REPLACE_HEX, units({kUnmapped1}), utf16("NI--A1NI--14NI--00NI--30"), 0, 4, 1},
    {"unmapped, skipped", FLAG_NON_IDENTICAL_TRANSLITERATE, units({kUnmapped1, 0x41}), utf16("A"), 0, 8, 1},
    {"katakana byte E0 is unmapped", 0, units({0x10000060}), {0xFD, 0xFF}, 0, 4, 1},
    {"katakana byte E0, discarded", FLAG_NON_IDENTICAL_DISCARD, units({0x10000060}), {}, 0, 4, 1},
    {"JIS X 0212 empty cell", 0, units({0x200010A1}), {0xFD, 0xFF}, 0, 4, 1},
    {"illegal stops before it", 0, units({0x41, kIllegal, 0x42}), utf16("A"), EILSEQ, 4, 0},
    {"illegal, discarded", FLAG_ILLEGAL_DISCARD, units({0x41, kIllegal, 0x42}), utf16("AB"), 0, 12, 0},
    {"illegal, hex", FLAG_ILLEGAL_REPLACE_HEX, units({kIllegal}), utf16("IL--21IL--00IL--00IL--30"), 0, 4, 0},
    {"illegal, replaced per byte", FLAG_REPLACE_INVALID, units({kIllegal, 0x41}),
     {0xFD, 0xFF, 0xFD, 0xFF, 0xFD, 0xFF, 0xFD, 0xFF, 0x41, 0x00}, 0, 8, 4},
    {"illegal, only restore bit", FLAG_ILLEGAL_RESTORE_HEX, units({0x41, kIllegal}), utf16("A"), EILSEQ, 4, 0},
    {"tail stops before it", 0, concat({units({0x41}), {0x42, 0x00}}), utf16("A"), EINVAL, 4, 0},
    {"tail replaced", FLAG_REPLACE_INVALID, concat({units({0x41}), {0x42, 0x00, 0x00}}), {0x41, 0x00, 0xFD, 0xFF},
     0, 7, 1},
    {"restored byte between units", FLAG_NON_IDENTICAL_RESTORE_HEX,
     units({0x41, 0x4E, 0x49, 0x2D, 0x2D, 0x34, 0x32, 0x43}), {0x41, 0x00, 0x42, 0x43, 0x00}, 0, 32, 0},
    {"hex form cut by the end of input converts as letters", FLAG_ILLEGAL_RESTORE_HEX,
     units({0x49, 0x4C, 0x2D, 0x2D, 0x34}), utf16("IL--4"), 0, 20, 0},
    {"hex form without restore bit", 0, units({0x49, 0x4C, 0x2D, 0x2D, 0x34, 0x31}), utf16("IL--41"), 0, 24, 0},
    {"round trip of an illegal value's forms", FLAG_ILLEGAL_RESTORE_HEX,
     units({0x49, 0x4C, 0x2D, 0x2D, 0x32, 0x31, 0x49, 0x4C, 0x2D, 0x2D, 0x33, 0x30}), {0x21, 0x30}, 0, 48, 0},
    {"every policy at once",
     FLAG_ILLEGAL_REPLACE_HEX | FLAG_NON_IDENTICAL_REPLACE_HEX | FLAG_REPLACE_INVALID,
     concat({units({0x300010A1, kIllegal, kUnmapped1}), {0x01}}),
     concat({{0x00, 0x30}, utf16("IL--21IL--00IL--00IL--30NI--A1NI--14NI--00NI--30NI--01")}), 0, 13, 2},
};

const icv_module &module() { return loaded_module(); }

// Ordinary values ahead of a case: the fast path converts them and meets
// the case's first value itself, so each case is reached from it as well.
struct Lead {
    std::string name;
    Bytes input;
    Bytes output;
};

// Returns seven leads: the empty one, then each of the two kinds at three lengths. The kanji value
// is built like kUnmapped1: B0 A1 becomes 30 21, and 0x30 << 7 | 0x21 is 0x1821.
std::vector<Lead> leads() {
    struct Ordinary {
        const char *name;
        uint32_t value;
        Bytes output;
    } kinds[] = {{"ASCII", 0x61, {0x61, 0x00}}, {"kanji", 0x30001821, {0x9C, 0x4E}}};  // EUC B0 A1, U+4E9C
    std::vector<Lead> all = {{"nothing", {}, {}}};
    for (const Ordinary &k : kinds)
        for (int n : {1, 7, 31}) {
            Lead l{std::to_string(n) + " " + k.name, {}, {}};
            for (int i = 0; i < n; ++i) {
                l.input = concat({l.input, units({k.value})});
                l.output = concat({l.output, k.output});
            }
            all.push_back(l);
        }
    return all;
}

// Each case on its own, and after 1, 7 and 31 ordinary values of each kind.
TEST(Conversion, Cases) {
    for (const Lead &lead : leads()) {
        for (const ConversionCase &c : kCases) {
            SCOPED_TRACE(std::string(c.name) + " after " + lead.name);
            Descriptor d(static_cast<int>(c.flags));
            const Outcome o = convert_whole(module().iconv, d.cd, concat({lead.input, c.input}));
            EXPECT_EQ(o.fault, "");
            EXPECT_EQ(hex(o.output), hex(concat({lead.output, c.expected})));
            EXPECT_EQ(o.error, c.error);
            // A lead is converted in full even if the case then fails, so its whole length is
            // added to what the case consumes.
            EXPECT_EQ(o.consumed, lead.input.size() + c.consumed);
            // Ordinary values are not counted, so a lead leaves the case's count unchanged.
            EXPECT_EQ(d->non_identical_count, c.count);
            // A failed call returns its failure value instead of the count, so the result is
            // compared on success alone.
            if (c.error == 0) {
                EXPECT_EQ(o.result, static_cast<size_t>(c.count));
            }
        }
    }
}

// Every room from nothing up to what the case needs, resumed with ample
// room; and every split of the input into two pieces.
TEST(Conversion, EveryRoomAndEverySplit) {
    for (const ConversionCase &c : kCases) {
        SCOPED_TRACE(c.name);
        // The last round gives exactly the bytes needed, so the case must also finish without
        // spare room.
        for (size_t room = 0; room <= c.expected.size(); ++room) {
            SCOPED_TRACE("first room " + std::to_string(room));
            Descriptor d(static_cast<int>(c.flags));
            bool first = true;
            // The callback supplies the output room: the tested size at the first request, 1024
            // afterwards. The count is not compared in this test, because a character retried for
            // lack of room is counted again.
            const Outcome o = convert_pieces(module().iconv, d.cd, c.input, {}, [&] {
                const size_t r = first ? room : 1024;
                first = false;
                return r;
            });
            EXPECT_EQ(o.fault, "");
            EXPECT_EQ(hex(o.output), hex(c.expected));
            EXPECT_EQ(o.error, c.error);
            EXPECT_EQ(o.consumed, c.consumed);
        }
        // A split inside a value or a hex form changes what a stateless call
        // can see: the tail policy and restoration apply per call.
        const bool splits_change_meaning = (c.flags & (int{FLAG_REPLACE_INVALID} | int{FLAG_MASK_RESTORE})) != 0;
        // Splits 0 and size make one piece empty; a 12-byte input gives 13 rounds. With
        // FLAG_REPLACE_INVALID a value cut after two bytes would be replaced as an incomplete
        // tail, so such cases skip the loop altogether.
        for (size_t split = 0; split <= c.input.size() && !splits_change_meaning; ++split) {
            SCOPED_TRACE("split " + std::to_string(split));
            Descriptor d(static_cast<int>(c.flags));
            const Outcome o = convert_pieces(module().iconv, d.cd, c.input, {split, c.input.size()}, [] { return 1024; });
            EXPECT_EQ(o.fault, "");
            EXPECT_EQ(hex(o.output), hex(c.expected));
            EXPECT_EQ(o.error, c.error);
            EXPECT_EQ(o.consumed, c.consumed);
        }
    }
}

// The first conversion brings the count to 1, so that a call returning 0 can be told from one
// returning the running count.
TEST(Conversion, FlushAndEmptyCallsChangeNothing) {
    Descriptor d;
    const Bytes in = units({kUnmapped1});
    ASSERT_EQ(convert_whole(module().iconv, d.cd, in).result, 1u);

    // The fill pattern reveals a stray write that the pointer and length checks would miss.
    unsigned char out[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    char *outp = reinterpret_cast<char *>(out);
    size_t outleft = sizeof out;
    size_t inleft = 8;
    char *null_input = nullptr;
    // A null input argument and a pointer to null both return 0, even with inleft at 8. A real
    // pointer with no bytes left is an ordinary call and returns the count.
    EXPECT_EQ(module().iconv(d.cd, nullptr, &inleft, &outp, &outleft), 0u);
    EXPECT_EQ(module().iconv(d.cd, &null_input, &inleft, &outp, &outleft), 0u);
    char some[4] = {0x41, 0, 0, 0};
    char *inp = some;
    inleft = 0;
    EXPECT_EQ(module().iconv(d.cd, &inp, &inleft, &outp, &outleft), 1u);  // the running count
    EXPECT_EQ(inp, some);
    EXPECT_EQ(outp, reinterpret_cast<char *>(out));
    EXPECT_EQ(outleft, sizeof out);
    EXPECT_EQ(inleft, 8u - 8u);
    EXPECT_EQ(hex(out, 4), "AA AA AA AA");
    EXPECT_EQ(d->non_identical_count, 1);
}

// The second input holds one unmapped cell, yet its call returns 2: the count belongs to the
// descriptor and is not reset when a call begins.
TEST(Conversion, CountRunsAcrossCalls) {
    Descriptor d;
    EXPECT_EQ(convert_whole(module().iconv, d.cd, units({kUnmapped1})).result, 1u);
    EXPECT_EQ(convert_whole(module().iconv, d.cd, units({0x41, kUnmapped1})).result, 2u);
}

TEST(Conversion, IllegalInputLeavesEilseqSetOnSuccess) {
    Descriptor d(FLAG_ILLEGAL_DISCARD);
    const Outcome o = convert_whole(module().iconv, d.cd, units({kIllegal, 0x41}));
    ASSERT_EQ(o.error, 0);
    // The discarded value sets errno although the call succeeds, so callers must look at the
    // result before errno. Nothing that could change errno may come between the conversion and
    // this check.
    EXPECT_EQ(errno, EILSEQ);
    EXPECT_EQ(hex(o.output), "41 00");
}

// The same descriptor stays usable after EILSEQ. A single discard request covers both kinds of
// trouble, so the illegal value and the unmapped cell are dropped and 0x41 alone is left.
TEST(Conversion, ControlRequestTakesEffectWithTheNextCall) {
    Descriptor d;
    EXPECT_EQ(convert_whole(module().iconv, d.cd, units({kIllegal})).error, EILSEQ);
    int discard = 1;
    ASSERT_EQ(module().iconvctl(d.cd, CTL_SET_DISCARD, &discard), 0);
    const Outcome o = convert_whole(module().iconv, d.cd, units({kIllegal, kUnmapped1, 0x41}));
    EXPECT_EQ(o.error, 0);
    EXPECT_EQ(hex(o.output), "41 00");
}

TEST(Conversion, StringModeStopsAtNul) {
    struct {
        uint32_t flags;
        Bytes expected;
        size_t consumed;
    } cases[] = {{0, utf16("A"), 4}, {FLAG_KEEP_NUL, {0x41, 0, 0, 0, 0x42, 0}, 12}};
    for (const auto &c : cases) {
        Descriptor d(static_cast<int>(c.flags));
        d->string_mode = 1;
        const Outcome o = convert_whole(module().iconv, d.cd, units({0x41, 0, 0x42}));
        EXPECT_EQ(o.error, 0);
        EXPECT_EQ(hex(o.output), hex(c.expected));
        EXPECT_EQ(o.consumed, c.consumed);
    }
}

TEST(Conversion, RetriedNonIdenticalCharacterIsCountedAgain) {
    Descriptor d(FLAG_NON_IDENTICAL_REPLACE_HEX);
    const Bytes in = units({kUnmapped1});
    char *inp = const_cast<char *>(reinterpret_cast<const char *>(in.data()));
    size_t inleft = in.size();
    char out[48];
    char *outp = out;
    // The four forms take 4 * 12 = 48 bytes, so this is one byte short. The value is not consumed,
    // but it has already been counted, which makes the retry return 2.
    size_t outleft = 47;
    EXPECT_EQ(module().iconv(d.cd, &inp, &inleft, &outp, &outleft), ICV_FAILED);
    EXPECT_EQ(errno, E2BIG);
    EXPECT_EQ(inleft, 4u);
    // Just the length is renewed: outp must still be at the start of out, as the retry needs the
    // whole array.
    outleft = 48;
    EXPECT_EQ(module().iconv(d.cd, &inp, &inleft, &outp, &outleft), 2u);
}

}  // namespace
