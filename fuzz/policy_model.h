// The error policy as documented, on the model's output: which bytes become
// hex forms, replacements or nothing, and what is counted.
#pragma once

#include <cstdint>

#include "fuzz/output_model.h"
#include "wuk-iconv/wuk_iconv.h"

namespace fuzz {

struct ModelDescriptor {
    uint32_t behavior = 0;
    uint32_t replacement = 0xFFFD;
    bool little = true;
    bool bom_pending = false;
    bool string_mode = false;
};

inline ModelDescriptor model_of(const icv_state *cd) {
    ModelDescriptor d;
    d.behavior = cd->behavior;
    d.replacement = cd->replacement_char;
    d.little = cd->little_endian == 1;
    d.bom_pending = cd->bom_written == 0;
    d.string_mode = cd->string_mode == 1;
    return d;
}

inline ModelOutput start_output(const ModelDescriptor &d) {
    ModelOutput out;
    out.little = d.little;
    out.bom_pending = d.bom_pending;
    return out;
}

// A character without an identical target: always counted; its bytes become
// "NI--XX" forms only under FLAG_NON_IDENTICAL_REPLACE_HEX without discard.
inline void model_non_identical(ModelOutput &out, const uint8_t *bytes, int n, const ModelDescriptor &d) {
    ++out.counted;
    if ((d.behavior & FLAG_NON_IDENTICAL_DISCARD) || !(d.behavior & FLAG_NON_IDENTICAL_REPLACE_HEX)) return;
    for (int k = 0; k < n; ++k) put_hex_form_unicode(out, bytes[k], true);
}

// One replacement character. Under a non-identical behaviour U+FFFD is a
// non-identical character itself, standing for the byte just before the
// input pointer. false: replacement above U+10FFFF (EILSEQ).
inline bool model_replacement(ModelOutput &out, uint8_t byte_before_input, const ModelDescriptor &d) {
    if ((d.behavior & FLAG_MASK_NON_IDENTICAL) && d.replacement == 0xFFFD) {
        model_non_identical(out, &byte_before_input, 1, d);
        return true;
    }
    return put_unicode(out, d.replacement);
}

// n illegal bytes: discarded, hex forms, or one replacement per byte (each
// of them taking the last byte as its own), in that order of precedence.
inline bool model_illegal(ModelOutput &out, const uint8_t *bytes, int n, const ModelDescriptor &d) {
    if (n <= 0 || (d.behavior & FLAG_ILLEGAL_DISCARD)) return true;
    if (d.behavior & FLAG_ILLEGAL_REPLACE_HEX) {
        for (int k = 0; k < n; ++k) put_hex_form_unicode(out, bytes[k], false);
        return true;
    }
    if (d.behavior & FLAG_REPLACE_INVALID)
        for (int k = 0; k < n; ++k)
            if (!model_replacement(out, bytes[n - 1], d)) return false;
    return true;
}

}  // namespace fuzz
