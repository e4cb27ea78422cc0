// The frame of module calls against the loaded module: for each case of
// values, flags and a sequence of output rooms, the units out, the values
// taken, the descriptor's count and where it stopped. Cases without rooms
// of their own run at every room from one unit to the worst case of one
// character, that room taking turns with the worst case whenever the frame
// asks for more, and must give what they give with room to spare: each
// character is written whole and counted once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "eucjp/call_frame.h"
#include "tests/support/loaded_module.h"
#include "tests/support/test_support.h"

namespace {

using eucjp::Character;
using eucjp::Outcome;

eucjp::ModuleCalls module_calls() {
    return {loaded_module().iconv, fn<eucjp::IllegalHelper>("__icv_illegal"),
            fn<eucjp::InvalidHelper>("__icv_invalid"), fn<eucjp::NonIdenticalHelper>("__icv_non_identical")};
}

// An output that is given the rooms of a list in turn, each time the frame
// asks for more; what was written is collected. The bytes past each room
// must stay as they were.
struct RoomSequence {
    static constexpr unsigned char kUntouched = 0xEE;
    eucjp::CallOutput out{};
    std::vector<size_t> rooms;
    size_t next = 0;
    Bytes buffer;  // the largest room, and as much again past it
    unsigned char *collected = nullptr;  // the room's writes before this are in `written`
    Bytes written;
    bool overran = false;

    explicit RoomSequence(std::vector<size_t> r) : rooms(std::move(r)) {
        size_t largest = 0;
        for (size_t room : rooms) largest = std::max(largest, room);
        buffer.resize(largest + ICV_MAX_OUTPUT_PER_VALUE);
        out.more_room = more;
        out.context = this;
        give_next();
    }

    void give_next() {
        const size_t room = next < rooms.size() ? rooms[next++] : 0;
        std::fill(buffer.begin(), buffer.end(), kUntouched);
        out.at = collected = buffer.data();
        out.end = buffer.data() + room;
    }

    // Collects the room's writes; a next room, or none.
    void collect() {
        written.insert(written.end(), collected, out.at);
        collected = out.at;
        for (const unsigned char *p = out.end; p < buffer.data() + buffer.size(); ++p) overran |= *p != kUntouched;
    }

    static bool more(eucjp::CallOutput &o) {
        RoomSequence &s = *static_cast<RoomSequence *>(o.context);
        s.collect();
        if (s.next == s.rooms.size()) return false;
        s.give_next();
        return true;
    }
};

Bytes utf16_of(std::initializer_list<uint16_t> units) {
    Bytes b;
    for (uint16_t u : units) {
        b.push_back(static_cast<uint8_t>(u));
        b.push_back(static_cast<uint8_t>(u >> 8));
    }
    return b;
}

// The hex forms of `bytes`, prefix "IL" or "NI".
Bytes forms(const char *prefix, const Bytes &bytes) {
    Bytes b;
    static const char kDigits[] = "0123456789ABCDEF";
    for (uint8_t byte : bytes) {
        const char form[] = {prefix[0], prefix[1], '-', '-', kDigits[byte >> 4], kDigits[byte & 0xF], '\0'};
        const Bytes f = ascii_utf16(form);
        b.insert(b.end(), f.begin(), f.end());
    }
    return b;
}

const uint32_t kCell = eucjp::build_value(1, 0xA9, 0xA1);   // JIS X 0208 row 9: unmapped
const uint32_t kKanji = eucjp::build_value(1, 0xB0, 0xA1);  // U+4E9C
const uint32_t kIllegal = 0x40000080;  // code set 0 with a high field
const Bytes kCellValue = units({kCell});
constexpr size_t kEveryRoom = 0;  // marks a case run at every room
constexpr size_t kWorst = ICV_MAX_OUTPUT_PER_VALUE;

struct FrameCase {
    const char *name;
    std::vector<uint32_t> values;
    size_t partial = 0;  // bytes of one more value, cut, at the end
    bool from_text = true;
    bool last = true;
    int flags = 0;
    std::vector<size_t> rooms = {kEveryRoom};
    // Expected:
    Bytes out;
    size_t taken;  // values
    int count;
    Outcome outcome = Outcome::done;
    Character stopped = {};
    int error = 0;
};

const FrameCase kFrameCases[] = {
    {.name = "OrdinaryValues", .values = {'a', kKanji, 'b'}, .out = utf16_of({'a', 0x4E9C, 'b'}), .taken = 3, .count = 0},
    {.name = "UnmappedCellOfTextAsFormsOfItsBytes", .values = {'a', kCell, 'b'},
     .flags = FLAG_NON_IDENTICAL_REPLACE_HEX,
     .out = concat({utf16_of({'a'}), forms("NI", {0xA9, 0xA1}), utf16_of({'b'})}), .taken = 3, .count = 1},
    {.name = "UnmappedCellsSideBySide", .values = {kCell, kCell, 'x', kCell}, .flags = FLAG_NON_IDENTICAL_REPLACE_HEX,
     .out = concat({forms("NI", {0xA9, 0xA1, 0xA9, 0xA1}), utf16_of({'x'}), forms("NI", {0xA9, 0xA1})}), .taken = 4,
     .count = 3},
    {.name = "UnmappedProcessCodeAsFormsOfTheValue", .values = {kCell, 'b'}, .from_text = false,
     .flags = FLAG_NON_IDENTICAL_REPLACE_HEX,
     .out = concat({forms("NI", kCellValue), utf16_of({'b'})}), .taken = 2, .count = 1},
    {.name = "UnmappedAsReplacement", .values = {kCell, 'b'}, .out = utf16_of({0xFFFD, 'b'}), .taken = 2, .count = 1},
    {.name = "IllegalReplacedPerByte", .values = {'a', kIllegal}, .flags = FLAG_REPLACE_INVALID,
     .out = utf16_of({'a', 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}), .taken = 2, .count = 4},
    {.name = "IllegalRefused", .values = {'a', kIllegal, 'b'}, .out = utf16_of({'a'}), .taken = 1, .count = 0,
     .outcome = Outcome::refused, .error = EILSEQ},
    {.name = "PartialValueAtTheEndReplaced", .values = {'a'}, .partial = 2, .flags = FLAG_REPLACE_INVALID,
     .out = utf16_of({'a', 0xFFFD}), .taken = 2, .count = 1},
    {.name = "PartialValueWaitsUnlessLast", .values = {'a'}, .partial = 2, .last = false, .flags = FLAG_REPLACE_INVALID,
     .out = utf16_of({'a'}), .taken = 1, .count = 0},
    {.name = "FormCutByTheEndWaits", .values = {'a', 'N', 'I', '-'}, .last = false,
     .flags = FLAG_NON_IDENTICAL_RESTORE_HEX, .out = utf16_of({'a'}), .taken = 1, .count = 0},
    {.name = "FormWholeIsRestored", .values = {'a', 'N', 'I', '-', '-', 'A', '9', 'b'}, .last = false,
     .flags = FLAG_NON_IDENTICAL_RESTORE_HEX, .out = concat({utf16_of({'a'}), Bytes{0xA9}, ascii_utf16("b")}),
     .taken = 8, .count = 0},

    // Rooms of their own: where the frame stops, and the count only of what
    // was written.
    {.name = "NoRoomForTheFormsStopsAtTheCell", .values = {'a', kCell, 'b'}, .flags = FLAG_NON_IDENTICAL_REPLACE_HEX,
     .rooms = {2, 23}, .out = utf16_of({'a'}), .taken = 1, .count = 0, .outcome = Outcome::no_room,
     .stopped = {Character::text_cell, kCell}},
    {.name = "FormsInTheirOwnRoom", .values = {'a', kCell, 'b'}, .flags = FLAG_NON_IDENTICAL_REPLACE_HEX,
     .rooms = {2, 24, 2}, .out = concat({utf16_of({'a'}), forms("NI", {0xA9, 0xA1}), utf16_of({'b'})}), .taken = 3,
     .count = 1},
    {.name = "ReplacementNotWrittenIsNotCounted", .values = {'a', kCell}, .rooms = {3}, .out = utf16_of({'a'}),
     .taken = 1, .count = 0, .outcome = Outcome::no_room, .stopped = {Character::value, kCell}},
    {.name = "FormsOfAValueNotWrittenAreNotCounted", .values = {kCell}, .from_text = false,
     .flags = FLAG_NON_IDENTICAL_REPLACE_HEX, .rooms = {47}, .out = {}, .taken = 0, .count = 0,
     .outcome = Outcome::no_room, .stopped = {Character::value, kCell}},
    {.name = "ReplacementsOfAnIllegalValueNotAllWritten", .values = {kIllegal}, .flags = FLAG_REPLACE_INVALID,
     .rooms = {6}, .out = {}, .taken = 0, .count = 0, .outcome = Outcome::no_room,
     .stopped = {Character::value, kIllegal}},
};

struct FrameRun {
    eucjp::Converted converted;
    Bytes out;
    int count;
    bool overran;
};

FrameRun run_frame(const FrameCase &c, std::vector<size_t> rooms) {
    Bytes in;
    for (uint32_t v : c.values) in = concat({in, units({v})});
    for (size_t i = 0; i < c.partial; ++i) in.push_back(0x42);
    Descriptor cd(c.flags);
    RoomSequence seq(std::move(rooms));
    const eucjp::Converted converted =
        eucjp::convert_values(module_calls(), *cd.cd, {in.data(), in.size(), c.last, c.from_text}, seq.out);
    seq.collect();
    return {converted, seq.written, cd->non_identical_count, seq.overran};
}

void expect_case(const FrameCase &c, const FrameRun &r, const std::string &where) {
    EXPECT_EQ(hex(r.out), hex(c.out)) << where;
    const size_t taken_bytes = c.taken * 4 - (c.taken > c.values.size() ? 4 - c.partial : 0);
    EXPECT_EQ(r.converted.taken, taken_bytes) << where;
    EXPECT_EQ(r.count, c.count) << where;
    EXPECT_EQ(r.converted.outcome, c.outcome) << where;
    EXPECT_EQ(r.converted.stopped.kind, c.stopped.kind) << where;
    EXPECT_EQ(r.converted.stopped.code, c.stopped.code) << where;
    if (c.outcome == Outcome::refused) {
        EXPECT_EQ(r.converted.error, c.error) << where;
    }
    EXPECT_FALSE(r.overran) << where;
}

TEST(CallFrame, CasesAtTheirRooms) {
    for (const FrameCase &c : kFrameCases) {
        if (c.rooms != std::vector<size_t>{kEveryRoom}) {
            expect_case(c, run_frame(c, c.rooms), c.name);
            continue;
        }
        // Every room from one unit to one character's worst case, taking
        // turns with the worst case as often as the frame can ask.
        for (size_t room = 2; room <= kWorst; ++room) {
            std::vector<size_t> rooms;
            for (size_t k = 0; k < c.out.size() + 4 * c.values.size() + 8; ++k) rooms.push_back(k % 2 ? kWorst : room);
            expect_case(c, run_frame(c, rooms), std::string(c.name) + " at room " + std::to_string(room));
        }
    }
}

// The policy for faults in text: written and counted only when it fits.
struct FaultCase {
    const char *name;
    eucjp::TextFault fault;
    Bytes bytes;
    int flags;
    std::vector<size_t> rooms;
    Bytes out;
    int count;
    eucjp::FaultOutcome outcome;
    bool input_ends = false;  // an incomplete character is cut by the real end of the input
};

const FaultCase kFaultCases[] = {
    {"InvalidByteUnhandled", eucjp::TextFault::invalid, {0xA0}, 0, {64}, {}, 0, eucjp::FaultOutcome::unhandled},
    {"InvalidByteAsItsForm", eucjp::TextFault::invalid, {0xA0}, FLAG_ILLEGAL_REPLACE_HEX, {64}, forms("IL", {0xA0}), 0,
     eucjp::FaultOutcome::handled},
    {"InvalidByteDiscarded", eucjp::TextFault::invalid, {0xFF}, FLAG_ILLEGAL_DISCARD, {0}, {}, 0,
     eucjp::FaultOutcome::handled},
    {"InvalidByteReplaced", eucjp::TextFault::invalid, {0xA0, 0x41}, FLAG_REPLACE_INVALID, {1, 2}, utf16_of({0xFFFD}),
     1, eucjp::FaultOutcome::handled},
    {"InvalidByteReplacedAsNonIdenticalForm", eucjp::TextFault::invalid, {0xA0},
     FLAG_REPLACE_INVALID | FLAG_NON_IDENTICAL_REPLACE_HEX, {11, 12}, forms("NI", {0xA0}), 1,
     eucjp::FaultOutcome::handled},
    {"InvalidByteFormWithoutRoom", eucjp::TextFault::invalid, {0xA0}, FLAG_ILLEGAL_REPLACE_HEX, {11}, {}, 0,
     eucjp::FaultOutcome::no_room},
    {"IncompleteUnhandled", eucjp::TextFault::incomplete, {0x8F, 0xA1}, FLAG_ILLEGAL_REPLACE_HEX, {64}, {}, 0,
     eucjp::FaultOutcome::unhandled},
    {"IncompleteReplacedOnce", eucjp::TextFault::incomplete, {0x8F, 0xA1}, FLAG_REPLACE_INVALID, {64},
     utf16_of({0xFFFD}), 1, eucjp::FaultOutcome::handled},
    {"IncompleteReplacementWithoutRoom", eucjp::TextFault::incomplete, {0x8F, 0xA1}, FLAG_REPLACE_INVALID, {1}, {}, 0,
     eucjp::FaultOutcome::no_room},
    // Cut by the real end of the input: illegal input of its bytes.
    {"IncompleteAtTheInputsEndAsItsForms", eucjp::TextFault::incomplete, {0x8F, 0xA1},
     FLAG_ILLEGAL_REPLACE_HEX | FLAG_NON_IDENTICAL_REPLACE_HEX, {64}, forms("IL", {0x8F, 0xA1}), 0,
     eucjp::FaultOutcome::handled, true},
    {"IncompleteAtTheInputsEndFormsAfterMoreRoom", eucjp::TextFault::incomplete, {0xA4}, FLAG_ILLEGAL_REPLACE_HEX,
     {11, 12}, forms("IL", {0xA4}), 0, eucjp::FaultOutcome::handled, true},
    {"IncompleteAtTheInputsEndFormsWithoutRoom", eucjp::TextFault::incomplete, {0x8F, 0xA1}, FLAG_ILLEGAL_REPLACE_HEX,
     {23}, {}, 0, eucjp::FaultOutcome::no_room, true},
    {"IncompleteAtTheInputsEndDiscarded", eucjp::TextFault::incomplete, {0x8E}, FLAG_ILLEGAL_DISCARD, {0}, {}, 0,
     eucjp::FaultOutcome::handled, true},
    {"IncompleteAtTheInputsEndDiscardWinsOverForms", eucjp::TextFault::incomplete, {0x8E},
     FLAG_ILLEGAL_DISCARD | FLAG_ILLEGAL_REPLACE_HEX, {64}, {}, 0, eucjp::FaultOutcome::handled, true},
    {"IncompleteAtTheInputsEndReplacedOnceBeforeForms", eucjp::TextFault::incomplete, {0x8F, 0xA1},
     FLAG_REPLACE_INVALID | FLAG_ILLEGAL_REPLACE_HEX, {64}, utf16_of({0xFFFD}), 1, eucjp::FaultOutcome::handled, true},
    {"IncompleteAtTheInputsEndUnhandled", eucjp::TextFault::incomplete, {0x8F, 0xA1}, FLAG_NON_IDENTICAL_REPLACE_HEX,
     {64}, {}, 0, eucjp::FaultOutcome::unhandled, true},
};

TEST(CallFrame, TextFaults) {
    for (const FaultCase &c : kFaultCases) {
        Descriptor cd(c.flags);
        RoomSequence seq(c.rooms);
        const eucjp::FaultOutcome outcome =
            eucjp::text_fault(module_calls(), *cd.cd, c.fault, c.bytes.data(), c.bytes.size(), seq.out, c.input_ends);
        seq.collect();
        EXPECT_EQ(outcome, c.outcome) << c.name;
        EXPECT_EQ(hex(seq.written), hex(c.out)) << c.name;
        EXPECT_EQ(cd->non_identical_count, c.count) << c.name;
        EXPECT_FALSE(seq.overran) << c.name;
    }
}

// Text dense with unmapped cells under hex forms: after each cell found
// the calls are kept short, so that the calls into the module, and the
// values they are given, grow with the number of values, not with its
// square (a call over all the rest after each find).
struct ModuleUse {
    size_t calls = 0;
    size_t values = 0;
};
ModuleUse g_use;

size_t counting_iconv(icv_state *cd, char **inbuf, size_t *inbytesleft, char **outbuf, size_t *outbytesleft) {
    ++g_use.calls;
    if (inbytesleft != nullptr) g_use.values += *inbytesleft / 4;
    return loaded_module().iconv(cd, inbuf, inbytesleft, outbuf, outbytesleft);
}

TEST(CallFrame, ModuleUseGrowsWithTheValuesNotTheirSquare) {
    constexpr size_t kCells = 4000, kValues = 2 * kCells, kOut = kCells * (24 + 2);
    const Bytes pair = units({kCell, 'a'});
    Bytes in;
    for (size_t i = 0; i < kCells; ++i) in.insert(in.end(), pair.begin(), pair.end());
    eucjp::ModuleCalls calls = module_calls();
    calls.iconv = counting_iconv;
    Descriptor cd(FLAG_NON_IDENTICAL_REPLACE_HEX);
    RoomSequence seq({kOut});
    g_use = {};
    const eucjp::Converted c = eucjp::convert_values(calls, *cd.cd, {in.data(), in.size(), true, true}, seq.out);
    seq.collect();
    EXPECT_EQ(c.outcome, Outcome::done);
    EXPECT_EQ(c.taken, in.size());
    EXPECT_EQ(cd->non_identical_count, static_cast<int>(kCells));
    EXPECT_EQ(seq.written.size(), kOut);
    EXPECT_LE(g_use.calls, 4 * kValues);
    EXPECT_LE(g_use.values, 8 * kValues);
}

}  // namespace
