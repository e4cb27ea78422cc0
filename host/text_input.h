// EUC-JP text read to its end through a run.
#pragma once

#include <cstddef>

#include "run_state.h"

namespace icv_front {

// Each block read becomes process code in one pass of the block decoder
// (the variant this CPU runs best, text_decoders.h). A
// character split between two reads is completed by the second, as is a
// hex form that a call would cut; one cut by the end of the input is
// incomplete.
bool read_eucjp_text(Run &r, size_t read_size);

}  // namespace icv_front
