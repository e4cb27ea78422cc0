// The forms a run's output takes: the module's UTF-16LE units as it writes
// them, or those units as UTF-8, and the room a block of each needs.
#pragma once

#include <cstddef>

#include "wuk-iconv/icv_convert_types.h"
#include "utf8/output_forms.h"

namespace icv_front {

using wuk_utf8::facts_of;
using wuk_utf8::OutputForm;

// The form of each value of icv_convert_options.output.
struct RunOutput {
    int output;
    OutputForm form;
};
inline constexpr RunOutput kRunOutputs[] = {
    {ICV_CONVERT_UTF16LE, OutputForm::utf16le},
    {ICV_CONVERT_UTF8, OutputForm::utf8},
};

// False for a value no form has.
inline bool find_output_form(const icv_convert_options &o, OutputForm &form) {
    for (const RunOutput &r : kRunOutputs)
        if (r.output == o.output) {
            form = r.form;
            return true;
        }
    return false;
}

// Bytes of one UTF-16 unit.
inline constexpr size_t kUtf16UnitBytes = facts_of(OutputForm::utf16le).most_bytes;

// The room the UTF-8 of `utf16_bytes` bytes of units needs at most.
inline constexpr size_t utf8_room(size_t utf16_bytes) {
    return utf16_bytes / kUtf16UnitBytes * facts_of(OutputForm::utf8).most_bytes;
}

inline bool writes_utf8(const icv_convert_options &o) { return o.output == ICV_CONVERT_UTF8; }

}  // namespace icv_front
