// The replacement and hex writers of every target, called directly on a
// descriptor without escape history: each writes its whole sequence or, on
// E2BIG, commits nothing.
#pragma once

#include <cerrno>

#include "fuzz/cursor_check.h"
#include "fuzz/helper_input.h"
#include "fuzz/policy_model.h"

namespace fuzz {

// Builds the exact byte sequence each writer should produce, limits it to the fuzzed room, then
// calls the writer and compares output, cursors and descriptor. Both checks place one byte before
// an otherwise empty input. Expected bytes are worked out before the call from the descriptor's
// replacement, shift state and byte-order mark state. The variant number selects the expectation
// and the function in two separate switches, which must agree.
inline const Bytes kDesignateRoman = {0x1B, 0x28, 0x4A};  // ESC ( J
inline const Bytes kDesignateKanji = {0x1B, 0x24, 0x42};  // ESC $ B

// The two arguments must be different objects, since inserting a container's own range into itself
// is not allowed.
inline void append(Bytes &to, const Bytes &bytes) { to.insert(to.end(), bytes.begin(), bytes.end()); }

// The invalid-character writers. Each but the Unicode one counts the
// replacement first, whether or not it fits.
inline void fuzz_invalid_writer(const HelperInput &h, icv_state *cd, const GuardedRegion &in_region,
                                const GuardedRegion &out_region) {
    const uint8_t before_input = h.bytes.empty() ? 0 : h.bytes[0];
    const uint8_t *in = place_at_guard(in_region, &before_input, 1) + 1;
    const Cursors before{in, 0, guarded_tail(out_region, h.room), h.room};
    const uint32_t r = cd->replacement_char;
    const int variant = h.variant % 4;

    HelperExpectation e;
    uint32_t counted = 1;
    switch (variant) {
    // 0x8260 gives 82 60 and 0x1F600 gives 01 F6 00; zero still gives one byte, and bits above 23
    // are dropped.
    case 0:  // bytes: one, two or three, most significant first
        if (r > 0xFFFF) e.output.push_back(static_cast<uint8_t>(r >> 16));
        if (r > 0xFF) e.output.push_back(static_cast<uint8_t>(r >> 8));
        e.output.push_back(static_cast<uint8_t>(r));
        break;
    // The designation depends on the current shift state: 0x2422 in state 0 gives 1B 24 42 24 22,
    // but in state 1 only 24 22. A value that writes nothing is still counted.
    case 1:  // ISO-2022-JP: designation as needed, nothing for 0x7F-0xFF
        if (r < 0x7F) {
            if (cd->shift_state != 0) append(e.output, kDesignateRoman);
            e.output.push_back(static_cast<uint8_t>(r));
        } else if (r > 0xFF) {
            if (cd->shift_state != 1) append(e.output, kDesignateKanji);
            e.output.push_back(static_cast<uint8_t>(r >> 8));
            e.output.push_back(static_cast<uint8_t>(r));
        }
        break;
    case 2:  // process code: four bytes, low first
        // U+FFFD becomes FD FF 00 00.
        for (int i = 0; i < 4; ++i) e.output.push_back(static_cast<uint8_t>(r >> (8 * i)));
        break;
    default: {  // Unicode, through the policy for U+FFFD
        const ModelDescriptor d = model_of(cd);
        ModelOutput model = start_output(d);
        e.error = model_replacement(model, before_input, d) ? 0 : EILSEQ;
        e.output = model.bytes;
        // Here the count comes from the model: one for U+FFFD and zero for any other replacement,
        // including one rejected with EILSEQ.
        counted = model.counted;
        break;
    }
    }
    e = with_room(e, h.room);

    const uint32_t count_before = static_cast<uint32_t>(cd->non_identical_count);
    Cursors after = before;
    errno = 0;
    int result = 0;
    switch (variant) {
    case 0: result = __replace_invalid_ascii(&after.out, &after.out_left, cd); break;
    case 1: result = __replace_invalid_iso2022jp(&after.out, &after.out_left, cd); break;
    case 2: result = __replace_invalid_wchar(&after.out, &after.out_left, cd); break;
    default: result = __replace_invalid_utf32(&after.in, &after.out, &after.out_left, cd); break;
    }
    check_cursors(before, after, before.out, result, -1, errno, e);
    // Unsigned subtraction keeps the difference right even if the counter wraps during the call.
    const uint32_t actual = static_cast<uint32_t>(cd->non_identical_count) - count_before;
    if (variant == 3)
        require(e.error == 0 ? actual == counted : actual <= counted, "Unicode replacement: count");
    else
        require(actual == 1, "replacement counted, fitting or not");
}

// The hex writers: "IL--XX", or "NI--XX" for any hex flag but
// HEX_NO_ESC_SEQ, in the target's own characters.
inline void fuzz_hex_writer(const HelperInput &h, icv_state *cd, const GuardedRegion &in_region,
                            const GuardedRegion &out_region) {
    const uint8_t input_byte = h.bytes.empty() ? 0 : h.bytes[0];
    const uint8_t *in = place_at_guard(in_region, &input_byte, 1) + 1;
    const Cursors before{in, 0, guarded_tail(out_region, h.room), h.room};
    const int variant = h.variant % 5;
    // HEX_NO_ESC_SEQ is masked out first, so on its own it still selects the "IL" prefix. Only the
    // low eight bits of the argument show, so -1 reads as FF.
    const Bytes form = hex_form_chars(h.byte_arg, (h.hex_flags & ~HEX_NO_ESC_SEQ) != 0);

    HelperExpectation e;
    switch (variant) {
    case 0: e.output = form; break;
    case 1:
        if (cd->shift_state != 0) append(e.output, kDesignateRoman);
        append(e.output, form);
        break;
    case 2:
        // Each character widens to four bytes, low first, making the whole form 24 bytes.
        for (uint8_t ch : form) append(e.output, {ch, 0, 0, 0});
        break;
    // Both remaining variants expect UTF-16 in the descriptor's byte order. The form takes 12
    // bytes, or 14 when a pending byte-order mark goes out before its first character.
    default: {
        ModelOutput model = start_output(model_of(cd));
        for (uint8_t ch : form) put_unicode(model, ch);
        e.output = model.bytes;
        break;
    }
    }
    e = with_room(e, h.room);

    // Kept because the writer receives the live descriptor, and its count and shift state are
    // compared with this copy afterwards.
    const icv_state descriptor = *cd;
    Cursors after = before;
    errno = 0;
    int result = 0;
    switch (variant) {
    case 0: result = __replace_hex_ascii(h.byte_arg, &after.in, &after.out, &after.out_left, cd, h.hex_flags); break;
    case 1:
        result = __replace_hex_iso2022jp(h.byte_arg, &after.in, &after.out, &after.out_left, cd, h.hex_flags);
        break;
    case 2: result = __replace_hex_wchar(h.byte_arg, &after.in, &after.out, &after.out_left, cd, h.hex_flags); break;
    case 3: result = __replace_hex_utf32(h.byte_arg, &after.in, &after.out, &after.out_left, cd, h.hex_flags); break;
    default: result = __replace_hex(h.byte_arg, &after.in, &after.out, &after.out_left, cd, h.hex_flags); break;
    }
    check_cursors(before, after, before.out, result, -1, errno, e);
    // This holds for the "NI" form too: writing it adds nothing to the count, which
    // model_non_identical adds separately.
    require(cd->non_identical_count == descriptor.non_identical_count && cd->shift_state == descriptor.shift_state,
            "hex writer: counts nothing, keeps the shift state");
}

}  // namespace fuzz
