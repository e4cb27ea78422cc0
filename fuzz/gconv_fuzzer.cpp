// The gconv adapter inside glibc's iconv(3), loaded from this build's gconv
// directory as any program loads it, held to the host library's stream
// converter (icvconv's) on the same input: the same output, the same stop
// and the same count, whatever the target (directly or through INTERNAL),
// the output rooms, the caller and however the input is handed over.
//
// Input: u8 choice (bit 0 process code, bits 1-2 variant, bit 3 //IGNORE,
// bit 4 a reset after every E2BIG, bits 5-7 target), u8 first room, u8 step
// of the rooms, u8 piece size (0: whole), then the input.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "byte_reader.h"
#include "iconv_client.h"
#include "memory_stream.h"
#include "require.h"
#include "variant_cases.h"

namespace {

using namespace fuzz;

// Long enough for text to fill more than one of the adapter's decoder
// blocks (1024 values), so that hex forms meet their ends.
constexpr size_t kMaxInput = 4096;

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

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    setenv("GCONV_PATH", WUK_GCONV_DIR, 1);
    setenv(ICV_HOST_DIR_ENV, WUK_MODULE_BUILD_DIR, 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ByteReader r{data, size};
    const uint8_t choice = take_u8(r);
    const uint8_t first_room = take_u8(r);
    const uint8_t room_step = take_u8(r);
    const size_t piece = take_u8(r);
    const Bytes rest = take_rest(r);
    if (rest.size() > kMaxInput) return 0;
    const std::string input(rest.begin(), rest.end());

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

    // The expected output in the target: glibc's own from UTF-16LE. A target
    // that lacks a character stops the chain there, so the expectation ends
    // where that conversion stops.
    std::string want_out = want.out;
    bool whole_target = true;
    if (target != 0) {
        const IconvRun u = glibc(g_from_utf16[target], t.name, "UTF-16LE", want.out);
        require(u.error == 0 || u.error == EILSEQ, "the expected output converts or stops at a character");
        whole_target = u.error == 0;
        want_out = u.out;
    }

    // A form cut between pieces is not restored: pieces for the others only.
    IconvCaller c;
    c.piece = piece == 0 || v.utf16le_only ? SIZE_MAX : piece;
    c.ignoring = ignore;
    c.reset_after_full = reset_after_full;
    c.grow_when_stuck = false;
    c.rooms.clear();
    for (size_t k = 0; k < 7; ++k) c.rooms.push_back(t.unit + (first_room + k * room_step) % 64);
    const IconvRun got = drive_iconv(cd, input, c);
    require(!got.stalled, "every call with room for a character makes progress");

    // Output compared as text where a reset writes a return to the initial
    // state in other places.
    auto as_text = [&](const std::string &out) {
        return t.stateful ? glibc(g_as_text[target], "UTF-8", t.name, out).out : out;
    };
    const std::string got_out = reset_after_full ? as_text(got.out) : got.out;
    const std::string expected_out = reset_after_full ? as_text(want_out) : want_out;

    if (!whole_target) {
        // The target lacks a character: the chain stops at it (or, under
        // //IGNORE, glibc's step drops it), after the same output.
        require(ignore || got.error == EILSEQ, "the target's missing character stops the chain");
        if (!ignore) require(got_out == expected_out, "the output before the target's missing character");
        return 0;
    }
    if (want.report.outcome == ICV_CONVERSION_ERROR) {
        const bool incomplete = std::string(want.report.error).find("incomplete") != std::string::npos;
        require(got.error == (incomplete ? EINVAL : EILSEQ), "the same fault stops both");
        require(got.position == want.report.error_offset, "at the same input byte");
        require(got_out == expected_out, "after the same output");
        return 0;
    }
    if (got.error == EINVAL && (flags & FLAG_REPLACE_INVALID)) {
        // The stream converter replaces a cut character at the end of the
        // input; iconv(3) callers get EINVAL and the rest of the output.
        const std::string replacement = glibc(g_from_utf16[target], t.name, "UTF-16LE", "\xFD\xFF").out;
        require(got_out + (reset_after_full ? as_text(replacement) : replacement) == expected_out,
                "all but the replaced tail");
        return 0;
    }
    require(got.error == 0, "both convert the whole input");
    require(got.position == input.size(), "all input taken");
    require(got_out == expected_out, "the same output");

    // One call with room for everything returns the count icvconv gives.
    IconvCaller one;
    one.rooms = {input.size() * 48 + 64};
    const IconvRun counted = drive_iconv(open_once(g_ours[text][variant][target][ignore], to, from), input, one);
    require(counted.error == 0 && counted.out == got.out, "one call gives the same output");
    require(counted.irreversible == want.report.irreversible, "iconv(3) counts each irreversible character once");
    return 0;
}
