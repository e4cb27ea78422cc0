// The forms a run's input takes (icv_convert_options.input): the width of
// the units a cut between pieces keeps whole, and which way each converts.
// The newline cuts, the piece sources and the one-worker run read them here.
#pragma once

#include <cstddef>

#include "encode/encode_frame.h"
#include "eucjp/process_code.h"
#include "front/output_form.h"
#include "wuk-iconv/icv_convert_types.h"

namespace icv_front {

struct InputFacts {
    int input;
    size_t unit_bytes;     // a newline is one unit of this width, at an offset it divides
    bool from_unicode;     // converted through a reverse module by the encode frame
    encode::Source source;  // with from_unicode: the frame's source
};

inline constexpr InputFacts kInputForms[] = {
    {ICV_CONVERT_EUCJP, 1, false, encode::Source::utf8},
    {ICV_CONVERT_WCHAR, eucjp::kUnitBytes, false, encode::Source::utf8},
    {ICV_CONVERT_FROM_UTF8, 1, true, encode::Source::utf8},
    {ICV_CONVERT_FROM_UTF16LE, kUtf16UnitBytes, true, encode::Source::utf16le},
};

// Null for a value no form has.
inline constexpr const InputFacts *find_input_form(int input) {
    for (const InputFacts &f : kInputForms)
        if (f.input == input) return &f;
    return nullptr;
}

// The unit width of a known form (1 for an unknown one, which the run refuses before reading).
inline constexpr size_t unit_bytes_of(int input) {
    const InputFacts *f = find_input_form(input);
    return f != nullptr ? f->unit_bytes : 1;
}

inline constexpr bool from_unicode(int input) {
    const InputFacts *f = find_input_form(input);
    return f != nullptr && f->from_unicode;
}

}  // namespace icv_front
