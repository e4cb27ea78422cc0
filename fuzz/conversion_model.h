// The reference model of one reader call and of a whole conversion: the
// steps the loop takes, each with the input it consumes and the output it
// commits, so that the outcome of a call with any output room is known.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "fuzz/policy_model.h"
#include "fuzz/reference_decode.h"

namespace fuzz {

enum class Decoding { Euc, Pck };

inline constexpr size_t kUnit = ICV_PROCESS_CODE_BYTES;
inline constexpr size_t kHexFormInput = 6 * kUnit;

inline bool is_upper_hex(uint32_t unit) { return (unit >= '0' && unit <= '9') || (unit >= 'A' && unit <= 'F'); }
inline unsigned hex_nibble(uint32_t unit) { return unit <= '9' ? unit - '0' : unit - 'A' + 10; }

// Six 32-bit units "IL--XX" or "NI--XX" (either prefix: the process-code
// restorer takes both). Returns the byte, or -1.
inline int hex_form_at(const uint8_t *p) {
    uint32_t u[6];
    for (int i = 0; i < 6; ++i) u[i] = le32(p + 4 * i);
    const bool il = u[0] == 'I' && u[1] == 'L', ni = u[0] == 'N' && u[1] == 'I';
    if (!(il || ni) || u[2] != '-' || u[3] != '-' || !is_upper_hex(u[4]) || !is_upper_hex(u[5])) return -1;
    return static_cast<int>(hex_nibble(u[4]) << 4 | hex_nibble(u[5]));
}

struct ReaderStep {
    int result = 0;       // 4: character, 0: consumed without one, -1: error
    int error = 0;        // errno of -1 (room aside: E2BIG is the caller's test)
    size_t consumed = 0;  // when not -1
    uint16_t code = 0;    // result 4: the 16-bit code
    EucChar ch{};         // result 4 of the EUC reader
};

// One call of a process-code reader on left bytes at in. The step's output
// is appended to out (nothing when it fails: its failures come before any
// output).
inline ReaderStep model_read(const uint8_t *in, size_t left, const ModelDescriptor &d,
                             Decoding decoding, ModelOutput &out) {
    ReaderStep step;
    if (left < kUnit) {
        if (!(d.behavior & FLAG_REPLACE_INVALID)) {
            step.result = -1;
            step.error = EINVAL;
        } else if (left == 0 && (d.behavior & FLAG_NON_IDENTICAL_REPLACE_HEX) &&
                   !(d.behavior & FLAG_NON_IDENTICAL_DISCARD)) {
            // The replacement would be the hex form of the byte before the
            // input, which is not the caller's: nothing happens. The reader
            // goes by the behaviour alone, whatever the replacement character.
        } else if (!model_replacement(out, left != 0 ? in[left - 1] : 0, d)) {
            step.result = -1;
            step.error = EILSEQ;
        } else {
            step.consumed = left;
        }
        return step;
    }

    const uint32_t value = le32(in);
    bool valid;
    if (decoding == Decoding::Euc) {
        valid = reference_euc(value, step.ch);
        if (valid) step.code = euc_code_of(step.ch);
    } else {
        valid = reference_pck(value, step.code);
    }
    if (!valid) {
        if (!(d.behavior & FLAG_MASK_ILLEGAL) || !model_illegal(out, in, static_cast<int>(kUnit), d)) {
            step.result = -1;
            step.error = EILSEQ;
            return step;
        }
        step.consumed = kUnit;
        return step;
    }

    if ((d.behavior & FLAG_MASK_RESTORE) && left >= kHexFormInput && (value == 'I' || value == 'N')) {
        const int byte = hex_form_at(in);
        if (byte >= 0) {
            out.bytes.push_back(static_cast<uint8_t>(byte));
            step.consumed = kHexFormInput;
            return step;
        }
    }
    step.result = 4;
    step.consumed = kUnit;
    return step;
}

struct TraceStep {
    size_t in_end;
    size_t out_end;
    uint32_t counted_end;
    bool bom_pending_end;
};

// A conversion of the whole input with unlimited room: the completed steps,
// their output, and why it stopped after them (0: end of input or a NUL in
// string mode; EILSEQ or EINVAL).
struct Trace {
    std::vector<TraceStep> steps;
    Bytes output;
    int stop_error = 0;
    bool bom_pending_at_start = false;
};

inline Trace model_conversion(const uint8_t *input, size_t size, const ModelDescriptor &d) {
    Trace trace;
    trace.bom_pending_at_start = d.bom_pending;
    trace.steps.reserve(size / kUnit + 1);
    ModelOutput out = start_output(d);
    size_t pos = 0;
    while (pos < size) {
        const ModelDescriptor state{d.behavior, d.replacement, d.little, out.bom_pending, d.string_mode};
        const ReaderStep step = model_read(input + pos, size - pos, state, Decoding::Euc, out);
        if (step.result == -1) {
            trace.stop_error = step.error;
            break;
        }
        if (step.result == 4) {
            if (d.string_mode && !(d.behavior & FLAG_KEEP_NUL) && step.code == 0) break;
            const uint16_t u = ucs2_of(step.ch);
            if ((d.behavior & FLAG_MASK_NON_IDENTICAL) && u == 0xFFFD)
                model_non_identical(out, input + pos, static_cast<int>(kUnit), state);
            else
                put_unicode(out, u);
        }
        pos += step.consumed;
        trace.steps.push_back({pos, out.bytes.size(), out.counted, out.bom_pending});
    }
    trace.output = std::move(out.bytes);
    return trace;
}

// What one call must do with a given output room: error 0 for success.
struct ExpectedCall {
    int error = 0;
    size_t consumed = 0;
    size_t written = 0;
    uint32_t counted_min = 0;  // a character that did not fit may have been
    uint32_t counted_max = 0;  // counted before its output failed
    bool bom_pending_after = false;
};

inline ExpectedCall expect_call(const Trace &trace, size_t room) {
    ExpectedCall e;
    e.bom_pending_after = trace.bom_pending_at_start;
    for (const TraceStep &s : trace.steps) {
        if (s.out_end > room) {
            e.error = E2BIG;
            e.counted_max = s.counted_end;
            return e;
        }
        e.consumed = s.in_end;
        e.written = s.out_end;
        e.counted_min = e.counted_max = s.counted_end;
        e.bom_pending_after = s.bom_pending_end;
    }
    e.error = trace.stop_error;
    return e;
}

// Room enough for any input: every unit may become four twelve-byte forms.
inline size_t ample_room(size_t input_size) { return input_size * 12 + 64; }

}  // namespace fuzz
