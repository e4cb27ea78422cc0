// Where a conversion call on values decoded from EUC-JP text may end, and
// the room it may need: the rules that every caller of the module with such
// values keeps (the front end's runs and the gconv adapter).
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

#include "hex_form.h"
#include "process_code.h"
#include "wuk_iconv.h"

namespace icv_front {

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

// The length in the text of the whole values in units[0..n) (n in bytes).
inline uint64_t text_length_of(const unsigned char *units, size_t n) {
    uint64_t length = 0;
    for (size_t i = 0; i + kUnitBytes <= n; i += kUnitBytes) length += text_length(value_at(units + i));
    return length;
}

// Whether value v may stand at position k of a hex form whose first value
// is lead, as the module's restorer reads forms (hex_form.h: upper-case
// digits only).
inline constexpr bool fits_hex_form(uint32_t lead, size_t k, uint32_t v) {
    if (k >= 4) return wuk::is_hex_digit(v);
    if (k == 0) return wuk::begins_hex_form(v);
    const uint8_t *prefix = lead == wuk::kIllegalPrefix[0] ? wuk::kIllegalPrefix : wuk::kNonIdenticalPrefix;
    return v == prefix[k];
}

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

}  // namespace icv_front
