// The input read to its end through a run, in each of its two forms.
#pragma once

#include <cstddef>

#include "run.h"

namespace icv_front {

// EUC-JP text: each block read becomes process code in one pass of the
// block decoder (the variant this CPU runs best, text_decoder.h). A
// character split between two reads is completed by the second, as is a
// hex form that a call would cut; one cut by the end of the input is
// incomplete.
bool read_eucjp_text(Run &r, size_t read_size);

// Process code: 4-byte little-endian values, read straight into the unit
// buffer.
bool read_process_code_stream(Run &r, size_t read_size);

}  // namespace icv_front
