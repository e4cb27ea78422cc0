// The EUC and PCK process-code readers: validation of every kind of value,
// the illegal and incomplete paths, the restoration trigger, the commit
// rule, and the builders that invert them.
#include <gtest/gtest.h>

#include <cerrno>

#include "tests/support/loaded_module.h"
#include "tests/support/test_support.h"

namespace {

using Reader = decltype(&__read_eucwchar);
using Builder = decltype(&__get_eucwchar);

// A decoded code is an unsigned 16-bit number, so a negative marker cannot be mistaken for one.
constexpr int kIllegal = -1;

// A 32-bit process code and the code the reader should make of it.
struct DecodeCase {
    uint32_t value;
    int code;  // kIllegal for an illegal value
};

// Bits 28-29 choose the code set, and two 7-bit fields hold the character. For 0x300010A1 the set
// bits are 3, and 0x10A1 splits into 0x21 (bits 7-13) and 0x21 (bits 0-6); with the high bit added
// to both, the code is A1A1. Code set 3 adds it to the first alone, giving A121. Fields must lie
// in 0x21 to 0x7E, except that the upper one must be 0 in code set 2. Bits 14-20 must be clear,
// which is why 0x300050A1 is illegal. Values 0x80 to 0xFF become 0x1000 plus the value.
const DecodeCase kEucCases[] = {
    {0x00000041, 0x0041}, {0x00000000, 0x0000}, {0x0000007F, 0x007F},
    // Bits 21-27 and 30-31 are not examined.
    {0x80000041, 0x0041}, {0x40000041, 0x0041}, {0x0FE00041, 0x0041}, {0xF00010A1, 0xA1A1}, {0x700010A1, 0xA1A1},
    // The 8-bit range is tested on the whole value.
    {0x00000080, 0x1080}, {0x000000FF, 0x10FF}, {0x00000100, kIllegal}, {0x40000080, kIllegal},
    {0x00004041, kIllegal},
    // Code set 1.
    {0x300010A1, 0xA1A1}, {0x30003F7E, 0xFEFE}, {0x30003F7F, kIllegal}, {0x30001020, kIllegal},
    {0x30000021, kIllegal}, {0x300050A1, kIllegal}, {0x30000000, kIllegal},
    // Code set 2.
    {0x10000021, 0x00A1}, {0x1000005F, 0x00DF}, {0x1000007E, 0x00FE}, {0x1000007F, kIllegal},
    {0x10000020, kIllegal}, {0x100010A1, kIllegal}, {0x10004021, kIllegal},
    // Code set 3.
    {0x200010A1, 0xA121}, {0x20003F7E, 0xFE7E}, {0x20003F7F, kIllegal}, {0x200050A1, kIllegal},
    {0x20000FA1, kIllegal},
};

// Two-byte characters start at 0x100, with 0x100 values per lead byte: the value is the code less
// 0x8040 up to lead 9F, so 9FFC gives 0x1FBC. Leads from E0 on carry straight on from there, less
// 0xC083, so E040 gives 0x1FBD and FCFC gives 0x3C79. Values that would produce trail 7F, FD or 00
// (0x13F, 0x1BD, 0x1C0) are illegal. The whole 32 bits are tested: 0x10041 is not cut down to
// 0x41.
const DecodeCase kPckCases[] = {
    {0x41, 0x0041}, {0x7F, 0x007F}, {0x80, kIllegal}, {0xA0, kIllegal}, {0xA1, 0x00A1}, {0xDF, 0x00DF},
    {0xE0, kIllegal}, {0xFF, kIllegal}, {0x100, 0x8140}, {0x140, 0x8180}, {0x1FBC, 0x9FFC}, {0x1FBD, 0xE040},
    {0x3C79, 0xFCFC}, {0x3C7A, kIllegal}, {0x13F, kIllegal}, {0x1C0, kIllegal}, {0x1BD, kIllegal} /* trail FD */, {0x1BC, 0x81FC},
    {0xFFFFFFFF, kIllegal}, {0x80000041, kIllegal}, {0x00010041, kIllegal},
};

// Reads one value placed at an odd address, at the end of the readable input.
void check_decode(const char *reader_name, const DecodeCase &c) {
    SCOPED_TRACE(std::string(reader_name) + " value " + hex(units({c.value})));
    Descriptor d;
    // The extra byte in front makes the value start one byte into the buffer, so the reader cannot
    // rely on alignment.
    GuardedBuffer input(concat({{0x00}, units({c.value})}));
    const unsigned char *in = input.data() + 1;
    size_t inleft = 4;
    unsigned char outbuf[4];
    unsigned char *out = outbuf;
    size_t outleft = sizeof outbuf;
    // A marker value that shows whether the reader stored a code.
    uint16_t code = 0xBEEF;
    errno = 0;
    const int result = fn<Reader>(reader_name)(&code, &in, &inleft, &out, &outleft, d.cd);
    if (c.code == kIllegal) {
        EXPECT_EQ(result, -1);
        EXPECT_EQ(errno, EILSEQ);
        // With no policy flag set, an illegal value commits nothing: pointer, count and code all
        // stay as they were.
        EXPECT_EQ(in, input.data() + 1);
        EXPECT_EQ(inleft, 4u);
        EXPECT_EQ(code, 0xBEEF);
    } else {
        // The result is the number of input bytes taken, 4 for one value.
        EXPECT_EQ(result, 4);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(in, input.data() + 5);
        EXPECT_EQ(inleft, 0u);
        EXPECT_EQ(errno, 0);
    }
    // Plain decoding hands its result back in code, so the output must be untouched in either
    // outcome.
    EXPECT_EQ(out, outbuf);
}

TEST(EucReader, Validation) {
    for (const DecodeCase &c : kEucCases) check_decode("__read_eucwchar", c);
}

TEST(PckReader, Validation) {
    for (const DecodeCase &c : kPckCases) check_decode("__read_pckwchar", c);
}

// One reader call under given flags. Result 4 means a character was decoded, 0 that the input was
// dealt with by a policy or a restoration and there is no code, and -1 that nothing was committed.
struct PathCase {
    const char *name;
    uint32_t flags;
    Bytes input;
    size_t room;
    int result;
    int error;         // errno afterwards (0: untouched)
    size_t consumed;   // committed input bytes (0 on failure)
    Bytes written;     // committed output
};

Bytes utf16(const char *text) { return ascii_utf16(text); }

const Bytes kIllegalValue = units({0x30000021});  // code set 1 with a middle field of 0
// IL--41 spelled as six 32-bit values, 24 bytes, which restore to the single byte 0x41.
const Bytes kHexForm = units({0x49, 0x4C, 0x2D, 0x2D, 0x34, 0x31});

// An illegal value sets errno to EILSEQ, and it stays set even when the policy then succeeds with
// result 0; a lack of room changes it to E2BIG. A replaced tail leaves errno at 0. Either restore
// bit accepts both the IL and the NI prefix. Restoration needs all six values, correct hex digits
// and a first value of exactly 0x49 or 0x4E; otherwise the first value is read as an ordinary
// letter and just 4 bytes are taken, leaving the rest for later calls.
const PathCase kPathCases[] = {
    {"illegal, no flag", 0, kIllegalValue, 64, -1, EILSEQ, 0, {}},
    {"illegal, discard", FLAG_ILLEGAL_DISCARD, kIllegalValue, 64, 0, EILSEQ, 4, {}},
    {"illegal, hex", FLAG_ILLEGAL_REPLACE_HEX, kIllegalValue, 48, 0, EILSEQ, 4, utf16("IL--21IL--00IL--00IL--30")},
    {"illegal, hex without room", FLAG_ILLEGAL_REPLACE_HEX, kIllegalValue, 47, -1, E2BIG, 0, {}},
    {"illegal, replaced per byte", FLAG_REPLACE_INVALID, kIllegalValue, 8, 0, EILSEQ, 4,
     {0xFD, 0xFF, 0xFD, 0xFF, 0xFD, 0xFF, 0xFD, 0xFF}},
    {"illegal, only a restore bit", FLAG_ILLEGAL_RESTORE_HEX, kIllegalValue, 64, -1, EILSEQ, 0, {}},
    {"illegal, only bits outside the mask", FLAG_NON_IDENTICAL_REPLACE_HEX | FLAG_KEEP_NUL, kIllegalValue, 64, -1,
     EILSEQ, 0, {}},
    {"3-byte tail, no flag", 0, {0x41, 0x00, 0x00}, 64, -1, EINVAL, 0, {}},
    {"3-byte tail, replaced", FLAG_REPLACE_INVALID, {0x41, 0x00, 0x00}, 2, 0, 0, 3, {0xFD, 0xFF}},
    {"1-byte tail, replaced as hex of its byte", FLAG_REPLACE_INVALID | FLAG_NON_IDENTICAL_REPLACE_HEX, {0x7A}, 12,
     0, 0, 1, utf16("NI--7A")},
    {"tail, replacement without room", FLAG_REPLACE_INVALID, {0x41, 0x00}, 1, -1, E2BIG, 0, {}},
    {"hex form restored", FLAG_ILLEGAL_RESTORE_HEX, kHexForm, 1, 0, 0, 24, {0x41}},
    {"hex form restored under the other bit", FLAG_NON_IDENTICAL_RESTORE_HEX, kHexForm, 1, 0, 0, 24, {0x41}},
    {"NI form under the illegal bit", FLAG_ILLEGAL_RESTORE_HEX, units({0x4E, 0x49, 0x2D, 0x2D, 0x46, 0x46}), 1, 0,
     0, 24, {0xFF}},
    {"hex form, no room", FLAG_ILLEGAL_RESTORE_HEX, kHexForm, 0, -1, E2BIG, 0, {}},
    {"hex form cut short reads as a letter", FLAG_ILLEGAL_RESTORE_HEX,
     units({0x49, 0x4C, 0x2D, 0x2D, 0x34}), 0, 4, 0, 4, {}},
    {"high bits never start a restoration", FLAG_ILLEGAL_RESTORE_HEX,
     units({0x40000049, 0x4C, 0x2D, 0x2D, 0x34, 0x31}), 0, 4, 0, 4, {}},
    {"no restore bit: a letter", 0, kHexForm, 0, 4, 0, 4, {}},
    {"malformed form: a letter", FLAG_ILLEGAL_RESTORE_HEX, units({0x49, 0x4C, 0x2D, 0x2D, 0x34, 0x67}), 0, 4, 0, 4,
     {}},
};

void check_path(const char *reader_name, const PathCase &c) {
    SCOPED_TRACE(std::string(reader_name) + ": " + c.name);
    Descriptor d(static_cast<int>(c.flags));
    GuardedBuffer input(c.input);
    GuardedBuffer out(c.room);
    const unsigned char *in = input.data();
    size_t inleft = c.input.size();
    unsigned char *p = out.data();
    size_t left = c.room;
    uint16_t code = 0xBEEF;
    errno = 0;
    EXPECT_EQ(fn<Reader>(reader_name)(&code, &in, &inleft, &p, &left, d.cd), c.result);
    EXPECT_EQ(errno, c.error);
    EXPECT_EQ(in, input.data() + c.consumed);
    EXPECT_EQ(inleft, c.input.size() - c.consumed);
    EXPECT_EQ(hex(out.bytes(static_cast<size_t>(p - out.data()))), hex(c.written));
    // Pointer and remaining room must agree, so output that was written but not committed shows in
    // neither.
    EXPECT_EQ(left, c.room - c.written.size());
    // The cases hold no expected code, so for result 4 it goes unchecked here; for the others it
    // must still be the marker.
    if (c.result != 4) {
        EXPECT_EQ(code, 0xBEEF);
    }
}

TEST(EucReader, Paths) {
    for (const PathCase &c : kPathCases) check_path("__read_eucwchar", c);
}

// The PCK reader shares every path; one case of each proves the sharing.
TEST(PckReader, SharesThePaths) {
    // The illegal values are ones of this encoding: 0x80 is no single byte, and 0x3C7A is one past
    // the last two-byte character.
    const PathCase cases[] = {
        {"illegal, discard", FLAG_ILLEGAL_DISCARD, units({0x80}), 0, 0, EILSEQ, 4, {}},
        {"illegal, no flag", 0, units({0x3C7A}), 0, -1, EILSEQ, 0, {}},
        {"2-byte tail", 0, {0x41, 0x00}, 0, -1, EINVAL, 0, {}},
        {"2-byte tail, replaced", FLAG_REPLACE_INVALID, {0x41, 0x00}, 2, 0, 0, 2, {0xFD, 0xFF}},
        {"NI form", FLAG_NON_IDENTICAL_RESTORE_HEX, units({0x4E, 0x49, 0x2D, 0x2D, 0x46, 0x46}), 1, 0, 0, 24, {0xFF}},
    };
    for (const PathCase &c : cases) check_path("__read_pckwchar", c);
}

// Arguments for a builder and the process code it should return. The second byte is ignored where
// the code set has one-byte characters.
struct BuildCase {
    int code_set;
    uint8_t first;
    uint8_t second;
    uint32_t value;
};

TEST(EucBuilder, Cases) {
    // The high bit of each byte is dropped in code sets 1 to 3, so A1 and 21 build the same value.
    // For set 3, B0 A1 gives 0x30 shifted left by 7, plus 0x21, plus the set bits: 0x20001821. Any
    // code set outside 0 to 2, such as 7 or -1, is treated as 3.
    const BuildCase cases[] = {
        {1, 0xA1, 0xA1, 0x300010A1}, {1, 0x21, 0x21, 0x300010A1}, {2, 0xDF, 0x55, 0x1000005F},
        {3, 0xB0, 0xA1, 0x20001821}, {0, 0xA1, 0x77, 0x000000A1}, {0, 0x41, 0, 0x41},
        {7, 0xA1, 0xA1, 0x200010A1}, {-1, 0xFE, 0xFE, 0x20003F7E},
    };
    for (const BuildCase &c : cases)
        EXPECT_EQ(static_cast<uint32_t>(fn<Builder>("__get_eucwchar")(c.code_set, c.first, c.second)), c.value)
            << c.code_set << " " << int{c.first} << " " << int{c.second};
}

TEST(PckBuilder, Cases) {
    // Sets 2 and 3 both build two-byte characters. Bytes out of range, such as lead A0 or trail 3F
    // or FD, give 0xFFFFFFFF, which the reader refuses. Trail 7F is not caught here: it gives
    // 0x13F, and it is the reader that turns that down.
    const BuildCase cases[] = {
        {2, 0x81, 0x40, 0x100},  {2, 0x9F, 0xFC, 0x1FBC},     {2, 0xE0, 0x40, 0x1FBD},     {2, 0xFC, 0xFC, 0x3C79},
        {2, 0xA0, 0x40, 0xFFFFFFFF}, {2, 0x81, 0x3F, 0xFFFFFFFF}, {2, 0xFC, 0xFD, 0xFFFFFFFF}, {2, 0x81, 0x7F, 0x13F},
        {3, 0x81, 0x40, 0x100},  {1, 0xB1, 0x99, 0xB1},       {0, 0x41, 0x99, 0x41},
    };
    for (const BuildCase &c : cases)
        EXPECT_EQ(static_cast<uint32_t>(fn<Builder>("__get_pckwchar")(c.code_set, c.first, c.second)), c.value)
            << c.code_set << " " << int{c.first} << " " << int{c.second};
}

// Every valid character's bytes build a value that reads back to it.
TEST(Builders, RoundTripThroughTheReaders) {
    // No flags are set, so a value the reader refuses fails the test instead of being replaced or
    // dropped.
    Descriptor d;
    // The output is null with no room, which holds the reader to writing nothing for a valid
    // character. The check inside is an EXPECT because ASSERT cannot be used in a function that
    // returns a value.
    auto read_back = [&](const char *reader, uint32_t value) {
        const Bytes b = units({value});
        const unsigned char *in = b.data();
        size_t inleft = 4;
        unsigned char *out = nullptr;
        size_t outleft = 0;
        uint16_t code = 0;
        EXPECT_EQ(fn<Reader>(reader)(&code, &in, &inleft, &out, &outleft, d.cd), 4) << std::hex << value;
        return code;
    };
    auto euc = fn<Builder>("__get_eucwchar");
    auto pck = fn<Builder>("__get_pckwchar");
    for (unsigned b = 0; b < 256; ++b)
        ASSERT_EQ(read_back("__read_eucwchar", euc(0, b, 0)), b < 0x80 ? b : 0x1000 | b);
    // All 94 by 94 byte pairs are tried for code sets 1 and 3, and the 94 single bytes for code
    // set 2.
    for (unsigned hi = 0xA1; hi <= 0xFE; ++hi) {
        ASSERT_EQ(read_back("__read_eucwchar", euc(2, hi, 0)), hi);
        for (unsigned lo = 0xA1; lo <= 0xFE; ++lo) {
            ASSERT_EQ(read_back("__read_eucwchar", euc(1, hi, lo)), hi << 8 | lo);
            // The second byte of code set 3 comes back without its high bit: B0 A1 reads as B021.
            ASSERT_EQ(read_back("__read_eucwchar", euc(3, hi, lo)), hi << 8 | (lo & 0x7F));
        }
    }
    for (unsigned b = 0; b < 256; ++b) {
        // The other single bytes are left out because the reader does not accept them as
        // characters.
        if (b <= 0x7F || (b >= 0xA1 && b <= 0xDF)) {
            ASSERT_EQ(read_back("__read_pckwchar", pck(0, b, 0)), b);
        }
    }
    for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
        // The bytes between A0 and DF are no lead bytes; A1 to DF were covered above as single
        // characters.
        if (lead > 0x9F && lead < 0xE0) continue;
        for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
            // The builder would accept 7F, but the reader rejects the value it makes, so there is
            // no round trip to check.
            if (trail == 0x7F) continue;
            ASSERT_EQ(read_back("__read_pckwchar", pck(2, lead, trail)), lead << 8 | trail);
        }
    }
}

}  // namespace
