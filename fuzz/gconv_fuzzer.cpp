// The gconv adapter inside glibc's iconv(3), loaded from this build's gconv
// directory as any program loads it, held to the host library's stream
// converter (icvconv's) on the same input: the same output, the same stop
// and the same count, whatever the target (directly or through INTERNAL),
// the output rooms, the caller and however the input is handed over.
//
// The way back, into the charsets from UTF-8, UTF-16LE and through
// INTERNAL: whatever the rooms, the caller and (without form texts to
// keep whole) the pieces, what one call with room for everything gives.
//
// Input: u8 choice (bit 0 process code, bits 1-2 variant, bit 3 //IGNORE,
// bit 4 a reset after every E2BIG, bits 5-7 target; the way back: bits 0-1
// source, bits 2-4 target, bit 5 //IGNORE, bit 6 a reset after every
// E2BIG), u8 rooms (bits 0-5 the first room past the target's least, bit 6
// rooms 64 times as large, bit 7 the way back), u8 step from one call's
// room to the next, u8 piece size (0: whole), then the input.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/hex_form.h"
#include "fuzz/byte_reader.h"
#include "tests/gconv/iconv_client.h"
#include "tests/support/memory_stream.h"
#include "fuzz/require.h"
#include "tests/gconv/variant_cases.h"

namespace {

using namespace fuzz;

// Long enough for text to fill more than one of the adapter's decoder
// blocks (1024 values), so that hex forms meet their ends. With small
// rooms a block is as small as the room, and a call is made per room:
// their input is cut shorter.
constexpr size_t kMaxInput = 4096;
constexpr size_t kMaxInputSmallRooms = 384;

struct TargetCase {
    const char *name;
    size_t unit;    // the room of its longest character: the least room that must make progress
    bool unicode;   // carries every character the module writes
    bool stateful;  // a reset writes a return to the initial state
};
constexpr TargetCase kTargets[] = {
    {"UTF-16LE", 2, true, false},  {"UTF-8", 3, true, false},    {"UTF-16BE", 2, true, false},
    {"UCS-4", 4, true, false},     {"SHIFT_JIS", 2, false, false}, {"ISO-2022-JP", 8, false, true},
};
constexpr size_t kTargetCount = sizeof kTargets / sizeof kTargets[0];
constexpr size_t kVariantCount = sizeof kVariantCases / sizeof kVariantCases[0];

// Descriptors are opened once per process and reset before each use: an
// iconv_open costs more than most inputs' conversion.
iconv_t open_once(iconv_t &slot, const std::string &to, const std::string &from) {
    if (slot == nullptr) slot = iconv_open(to.c_str(), from.c_str());
    require(slot != reinterpret_cast<iconv_t>(-1), "the charsets open");
    require(iconv(slot, nullptr, nullptr, nullptr, nullptr) == 0, "a reset succeeds");
    return slot;
}

// [source][variant][target][ignore]: the adapter's; [target]: glibc's own
// from UTF-16LE, and to UTF-8 from the target, to compare stateful output.
iconv_t g_ours[2][kVariantCount][kTargetCount][2];
iconv_t g_from_utf16[kTargetCount];
iconv_t g_as_text[kTargetCount];

IconvRun glibc(iconv_t &slot, const std::string &to, const std::string &from, const std::string &input) {
    IconvCaller whole;
    whole.rooms = {input.size() * 4 + 64};
    return drive_iconv(open_once(slot, to, from), input, whole);
}

// The way back's targets, with one unit of their output, and its sources.
struct BackTarget {
    const char *name;
    size_t unit;
    bool keeps_form_texts;  // writes or restores forms: a form text must lie whole in one call's input
};
constexpr BackTarget kBackTargets[] = {
    {"EUC-JP-WUK", 1, false},         {"EUC-JP-WUK-REPLACE", 1, false}, {"EUC-JP-WUK-HEX", 1, true},
    {"EUC-JP-WUK-RESTORE", 1, true},  {"WCHAR_T-EUCJP", 4, false},      {"WCHAR_T-EUCJP-REPLACE", 4, false},
    {"WCHAR_T-EUCJP-HEX", 4, true},
};
constexpr size_t kBackTargetCount = sizeof kBackTargets / sizeof kBackTargets[0];
constexpr const char *kBackSources[] = {"UTF-8", "UTF-16LE", "UTF-16BE", "UCS-4"};
iconv_t g_back[4][kBackTargetCount][2];

int back_one_input(uint8_t choice, uint8_t rooms, uint8_t room_step, size_t piece, const std::string &input) {
    const size_t source = choice & 3;
    const size_t target = (choice >> 2 & 7) % kBackTargetCount;
    const bool ignore = (choice & 32) != 0;
    const BackTarget &t = kBackTargets[target];
    const std::string to = std::string(t.name) + (ignore ? "//IGNORE" : "");
    const char *from = kBackSources[source];

    IconvCaller one;
    one.rooms = {input.size() * 48 + 64};
    one.ignoring = ignore;
    const IconvRun want = drive_iconv(open_once(g_back[source][target][ignore], to, from), input, one);
    require(!want.stalled, "one call with room for everything ends");

    IconvCaller c;
    c.piece = piece == 0 || t.keeps_form_texts ? SIZE_MAX : piece;
    c.ignoring = ignore;
    c.reset_after_full = (choice & 64) != 0;
    c.grow_when_stuck = false;
    c.rooms.clear();
    const bool large_rooms = (rooms & 64) != 0;
    for (size_t k = 0; k < 7; ++k)
        c.rooms.push_back(t.unit + ((rooms & 63) + k * room_step) % 64 * (large_rooms ? 64 : 1));
    const IconvRun got = drive_iconv(open_once(g_back[source][target][ignore], to, from), input, c);
    require(!got.stalled, "every call with room for a unit makes progress");
    // Under //IGNORE a call reports what it skipped only when it ends with
    // all its input taken, not with E2BIG (glibc's own steps alike): the
    // calls of small rooms may report it or not.
    auto stop = [&](int error) { return ignore && error == EILSEQ ? 0 : error; };
    require(stop(got.error) == stop(want.error), "the same stop");
    require(got.position == want.position, "at the same input byte");
    require(got.out == want.out, "the same output");
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    setenv("GCONV_PATH", WUK_GCONV_DIR, 1);
    setenv(ICV_HOST_DIR_ENV, WUK_MODULE_BUILD_DIR, 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ByteReader r{data, size};
    const uint8_t choice = take_u8(r);
    const uint8_t rooms = take_u8(r);
    const uint8_t room_step = take_u8(r);
    const size_t piece = take_u8(r);
    const Bytes rest = take_rest(r);
    const bool large_rooms = (rooms & 64) != 0;
    if (rest.size() > kMaxInput) return 0;
    const std::string input(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                           rest.size(), large_rooms ? kMaxInput : kMaxInputSmallRooms)));
    if (rooms & 128) return back_one_input(choice, rooms, room_step, piece, input);

    const bool text = (choice & 1) == 0;
    const size_t variant = (choice >> 1) & 3;
    const VariantCase &v = kVariantCases[variant];
    const bool ignore = (choice & 8) != 0;
    const bool reset_after_full = (choice & 16) != 0;
    const size_t target = (choice >> 5) % kTargetCount;
    const TargetCase &t = kTargets[target];
    // Restoring serves UTF-16LE only.
    if (v.utf16le_only && target != 0) return 0;

    // What icvconv does, //IGNORE as its -c.
    const uint32_t flags = ignore ? with_omit(v.flags) : v.flags;
    icv_convert_options o;
    icv_convert_default_options(&o);
    o.input = text ? ICV_CONVERT_EUCJP : ICV_CONVERT_WCHAR;
    o.flags = flags;
    // Buffers no larger than the input needs: each run sets them up anew.
    o.unit_size = 8 * kMaxInput;
    o.output_size = 16 * kMaxInput;
    const StreamResult want = convert_in_memory(input, o);
    require(want.report.outcome == ICV_CONVERTED || want.report.outcome == ICV_CONVERSION_ERROR,
            "the stream converter runs");

    const std::string from = std::string(text ? "EUC-JP-WUK" : "WCHAR_T-EUCJP") + v.suffix;
    const std::string to = std::string(t.name) + (ignore ? "//IGNORE" : "");
    iconv_t cd = open_once(g_ours[text][variant][target][ignore], to, from);

    // A form text cut between pieces is neither restored nor escaped:
    // pieces for the others only.
    IconvCaller c;
    c.piece = piece == 0 || v.utf16le_only || wuk::writes_hex_forms(v.flags) ? SIZE_MAX : piece;
    c.ignoring = ignore;
    c.reset_after_full = reset_after_full;
    c.grow_when_stuck = false;
    c.rooms.clear();
    for (size_t k = 0; k < 7; ++k)
        c.rooms.push_back(t.unit + ((rooms & 63) + k * room_step) % 64 * (large_rooms ? 64 : 1));
    const IconvRun got = drive_iconv(cd, input, c);
    require(!got.stalled, "every call with room for a character makes progress");

    // The expected UTF-16LE, its stop and where: the stream converter's,
    // but for a character cut by the end of the input, which it replaces
    // under FLAG_REPLACE_INVALID and iconv(3) callers get as EINVAL.
    std::string want16 = want.out;
    int want_error = 0;
    size_t want_position = input.size();
    if (want.report.outcome == ICV_CONVERSION_ERROR) {
        want_error = std::string(want.report.error).find("incomplete") != std::string::npos ? EINVAL : EILSEQ;
        want_position = want.report.error_offset;
    } else if (got.error == EINVAL && (flags & FLAG_REPLACE_INVALID)) {
        require(want16.size() >= 2 && want16.compare(want16.size() - 2, 2, "\xFD\xFF") == 0, "the tail replaced");
        want16.resize(want16.size() - 2);
        want_error = EINVAL;
        want_position = got.position;
    }
    // In the target: glibc's own from UTF-16LE. A target that lacks a
    // character stops the chain there, so the expectation ends where that
    // conversion stops.
    std::string want_out = want16;
    bool whole_target = true;
    if (target != 0) {
        const IconvRun u = glibc(g_from_utf16[target], t.name, "UTF-16LE", want16);
        require(u.error == 0 || u.error == EILSEQ, "the expected output converts or stops at a character");
        whole_target = u.error == 0;
        want_out = u.out;
    }
    // Output compared as text where a reset writes a return to the initial
    // state in other places.
    auto as_text = [&](const std::string &out) {
        return t.stateful && reset_after_full ? glibc(g_as_text[target], "UTF-8", t.name, out).out : out;
    };
    if (!whole_target) {
        // The target lacks a character: the chain stops at it (or, under
        // //IGNORE, glibc's step drops it), after the same output.
        require(ignore || got.error == EILSEQ, "the target's missing character stops the chain");
        if (!ignore) require(as_text(got.out) == as_text(want_out), "the output before the target's missing character");
        return 0;
    }
    require(got.error == want_error, "the same stop");
    require(got.position == want_position, "at the same input byte");
    require(as_text(got.out) == as_text(want_out), "the same output");
    if (want_error != 0) return 0;

    // One call with room for everything returns the count icvconv gives.
    IconvCaller one;
    one.rooms = {input.size() * 48 + 64};
    const IconvRun counted = drive_iconv(open_once(g_ours[text][variant][target][ignore], to, from), input, one);
    require(counted.error == 0 && as_text(counted.out) == as_text(got.out), "one call gives the same output");
    require(counted.irreversible == want.report.irreversible, "iconv(3) counts each irreversible character once");
    return 0;
}
