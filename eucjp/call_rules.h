// Where a conversion call on values decoded from EUC-JP text may end, and
// the room it may need: the rules that the frame of module calls keeps
// (call_frame.h) for the front end's runs and the gconv adapter.
//
//   - No hex form cut by the end of a call's input while restoring: the
//     module restores a form (six values, "IL--XX" or "NI--XX") only when
//     the call's input holds all of it.
//   - Values map back to the text they came from by their length as text.
//   - A call given no more input than its output can take in the worst case
//     never stops for want of room.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/hex_form.h"
#include "common/restore_hex.h"
#include "eucjp/process_code.h"
#include "wuk-iconv/wuk_iconv.h"

namespace eucjp {

// The most output one input byte can cause: a hex form for each byte of an
// illegal or unmapped value, or for one invalid byte of text.
inline constexpr size_t kMaxOutputPerInputByte = ICV_MAX_OUTPUT_PER_VALUE / kUnitBytes;
static_assert(kMaxOutputPerInputByte == wuk::kHexFormLength * 2, "one hex form of UTF-16 units per byte");

// The least input a streaming call is given (a hex form and one value more),
// and the output that it can take in the worst case: the least output buffer.
inline constexpr size_t kLeastCallInput = (wuk::kHexFormLength + 1) * kUnitBytes;
inline constexpr size_t kLeastOutput = kLeastCallInput * kMaxOutputPerInputByte;

// The length in the text of the character a value was built from.
inline constexpr unsigned text_length(uint32_t value) {
    switch (value & wuk::kTagMask) {
    case wuk::kTagCodeSet0: return 1;
    case wuk::kTagCodeSet3: return 3;
    default: return 2;
    }
}

// The EUC-JP bytes of a value the text decoder built (build_value's
// inverse over the values it gives): what the text held. Returns their
// number, text_length(value).
inline constexpr unsigned text_bytes(uint32_t value, unsigned char (&bytes)[3]) {
    const auto high = static_cast<unsigned char>(0x80 | (value >> 7 & wuk::kFieldMask));
    const auto low = static_cast<unsigned char>(0x80 | (value & wuk::kFieldMask));
    switch (value & wuk::kTagMask) {
    case wuk::kTagCodeSet0: bytes[0] = static_cast<unsigned char>(value); return 1;
    case wuk::kTagCodeSet1: bytes[0] = high; bytes[1] = low; return 2;
    case wuk::kTagCodeSet2: bytes[0] = 0x8E; bytes[1] = low; return 2;
    default: bytes[0] = 0x8F; bytes[1] = high; bytes[2] = low; return 3;
    }
}

// The length in the text of the whole values in units[0..n) (n in bytes).
inline uint64_t text_length_of(const unsigned char *units, size_t n) {
    uint64_t length = 0;
    for (size_t i = 0; i + kUnitBytes <= n; i += kUnitBytes) length += text_length(value_at(units + i));
    return length;
}

using wuk::fits_hex_form;

// The hex-form lookahead: where a call that is not the last of its input
// may end when hex forms are being restored.
//
// units[0..end) holds whole 4-byte values. Returns the end to give the
// module: `end`, or the start of the first of the last five values whose
// values up to `end` match the start of a hex form. Values before the cut
// either have a whole form's worth of input behind them, or cannot begin a
// form whatever follows, so the module converts them as it would with all
// the input at hand.
inline size_t restore_safe_end(const unsigned char *units, size_t end) {
    const size_t lookback = (wuk::kHexFormLength - 1) * kUnitBytes;
    for (size_t start = end > lookback ? end - lookback : 0; start < end; start += kUnitBytes) {
        const uint32_t lead = value_at(units + start);
        bool prefix = true;
        for (size_t k = 0; prefix && start + k * kUnitBytes < end; ++k)
            prefix = fits_hex_form(lead, k, value_at(units + start + k * kUnitBytes));
        if (prefix) return start;
    }
    return end;
}

// Forms of a text's unmapped cells. Under a non-identical policy that
// writes hex forms, the module writes the forms of the bytes of the value
// it was given; for values decoded from text, the forms must spell the
// text's own bytes, as those of its invalid bytes do. So the frame hands
// the module no unmapped value: it finds the first (first_unmapped) and
// writes its forms itself through the module's policy (write_text_forms),
// which counts the character as the module would have.
//
// A call on text values needs this only when the module raised its count:
// otherwise no value of the call was unmapped.
inline constexpr bool forms_spell_text(uint32_t behavior) { return wuk::writes_non_identical_forms(behavior); }

using ModuleIconv = size_t (*)(icv_state *cd, char **inbuf, size_t *inbytesleft, char **outbuf, size_t *outbytesleft);
using NonIdenticalHelper = int (*)(const unsigned char **inbuf, unsigned char **outbuf, size_t *outbytesleft,
                                   icv_state *cd, int n);

// Whether the module maps some value of units[0..n) (whole values built
// from text, n of them) to no character: converted on a copy of cd that
// discards and counts unmapped values and restores nothing, into scratch
// room of two bytes a value, which each mapped value takes.
inline bool any_unmapped(ModuleIconv iconv, const icv_state &cd, const unsigned char *units, size_t n) {
    constexpr size_t kMostValues = 256;
    unsigned char scratch[2 * kMostValues];
    for (size_t from = 0; from < n; from += kMostValues) {
        icv_state probe = cd;
        probe.behavior = FLAG_NON_IDENTICAL_DISCARD;
        probe.non_identical_count = 0;
        char *in = const_cast<char *>(reinterpret_cast<const char *>(units + from * kUnitBytes));
        size_t inleft = (n - from < kMostValues ? n - from : kMostValues) * kUnitBytes;
        char *out = reinterpret_cast<char *>(scratch);
        size_t outleft = sizeof scratch;
        iconv(&probe, &in, &inleft, &out, &outleft);
        if (probe.non_identical_count != 0) return true;
    }
    return false;
}

// The first value of units[0..n) that the module maps to no character, or
// n: the span that holds one halved until one value is left.
inline size_t first_unmapped(ModuleIconv iconv, const icv_state &cd, const unsigned char *units, size_t n) {
    if (!any_unmapped(iconv, cd, units, n)) return n;
    size_t at = 0, span = n;
    while (span > 1) {
        const size_t half = span / 2;
        if (any_unmapped(iconv, cd, units + at * kUnitBytes, half)) {
            span = half;
        } else {
            at += half;
            span -= half;
        }
    }
    return at;
}

// How many values a call on text values may take while unmapped cells are
// being looked for. A call that meets one is undone and searched, so after
// a find the calls are kept short and let grow with each clean one: the
// cost of finding the next cell follows the distance to it, not the size
// of the block, and text dense with unmapped cells converts in linear time.
struct UnmappedWindow {
    static constexpr size_t kFirst = 1;
    static constexpr size_t kLargest = size_t{1} << 24;
    size_t values = SIZE_MAX;  // no limit until a cell is found

    void found() { values = kFirst; }
    void clean() { values = values < kLargest ? 2 * values : SIZE_MAX; }
};

// The forms of the text bytes of `value` through the module's
// __icv_non_identical, which counts it first, whatever follows, and writes
// all of the forms or nothing. 0, or -1 when they did not fit.
inline int write_text_forms(NonIdenticalHelper non_identical, uint32_t value, unsigned char **out, size_t *outleft,
                            icv_state *cd) {
    unsigned char bytes[3];
    const unsigned n = text_bytes(value, bytes);
    const unsigned char *after = bytes + n;
    return non_identical(&after, out, outleft, cd, static_cast<int>(n));
}

// The first letters of hex form texts in text. A step that writes hex
// forms writes the letter (I or N) that begins a whole form text of its
// input as the form of the letter's byte, uncounted, so that restoring
// gives the text back rather than the byte the form would stand for.
//
// The first value from units[from..end) (whole values built from text)
// that begins a whole form text within end, or end.
inline size_t next_form_letter(const unsigned char *units, size_t from, size_t end) {
    constexpr size_t kFormBytes = wuk::kHexFormLength * kUnitBytes;
    for (size_t at = from; at + kFormBytes <= end; at += kUnitBytes) {
        if (!wuk::begins_hex_form(value_at(units + at))) continue;
        if (wuk::is_hex_form(wuk::read_form_units<kUnitBytes>(units + at, value_at), {true, true})) return at;
    }
    return end;
}

// The form of a letter through the module's __icv_non_identical, which
// writes all of it or nothing, on a copy of cd that writes forms: nothing
// counted. 0, or -1 when it did not fit.
inline int write_letter_form(NonIdenticalHelper non_identical, uint32_t letter, unsigned char **out, size_t *outleft,
                             icv_state *cd) {
    icv_state attempt = *cd;
    attempt.behavior = FLAG_NON_IDENTICAL_REPLACE_HEX;
    const unsigned char byte = static_cast<unsigned char>(letter);
    const unsigned char *after = &byte + 1;
    if (non_identical(&after, out, outleft, &attempt, 1) == -1) return -1;
    attempt.behavior = cd->behavior;
    attempt.non_identical_count = cd->non_identical_count;
    *cd = attempt;
    return 0;
}

}  // namespace eucjp
