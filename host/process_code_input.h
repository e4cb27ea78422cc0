// Process code read to its end through a run.
#pragma once

#include <cstddef>

#include "run_state.h"

namespace icv_front {

// 4-byte little-endian values, read straight into the unit buffer.
bool read_process_code_stream(Run &r, size_t read_size);

}  // namespace icv_front
