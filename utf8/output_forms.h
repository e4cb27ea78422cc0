// The forms the module's UTF-16LE units are written out in: as the module
// writes them, as UTF-8, or widened to UCS-4; the bytes one unit takes in
// each, and which of them can carry restored hex forms. The front end, the
// gconv adapter and icvconv read them here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "wuk-iconv/wuk_iconv.h"

namespace wuk_utf8 {

enum class OutputForm { utf16le, utf8, ucs4 };

// The module writes characters of the Basic Multilingual Plane only, one
// UTF-16 unit each, so a unit is one whole character in every form.
// Restoring writes the raw bytes that hex forms stand for among the units:
// only the units as written carry them on.
struct OutputFormFacts {
    OutputForm form;
    const char *name;
    size_t least_bytes;    // of one unit in this form
    size_t most_bytes;     // of one unit in this form
    bool holds_raw_bytes;  // restoring may write into it
};

// In the order of OutputForm.
inline constexpr OutputFormFacts kOutputForms[] = {
    {OutputForm::utf16le, "UTF-16LE", 2, 2, true},
    {OutputForm::utf8, "UTF-8", 1, 3, false},
    {OutputForm::ucs4, "UCS-4", 4, 4, false},
};

constexpr const OutputFormFacts &facts_of(OutputForm form) { return kOutputForms[static_cast<size_t>(form)]; }

static_assert(facts_of(OutputForm::utf16le).form == OutputForm::utf16le &&
              facts_of(OutputForm::utf8).form == OutputForm::utf8 &&
              facts_of(OutputForm::ucs4).form == OutputForm::ucs4);

// Whether a descriptor of these behaviour flags may write into the form.
constexpr bool form_takes(OutputForm form, uint32_t flags) {
    return (flags & FLAG_MASK_RESTORE) == 0 || facts_of(form).holds_raw_bytes;
}

}  // namespace wuk_utf8
