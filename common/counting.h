// The descriptor's running count of characters not converted to themselves.
#pragma once

#include <cstdint>

#include "wuk-iconv/wuk_iconv.h"

namespace wuk {

// Wraps like the host's 32-bit word instead of overflowing.
inline void count_non_identical(icv_state *cd) {
    cd->non_identical_count = static_cast<int32_t>(static_cast<uint32_t>(cd->non_identical_count) + 1u);
}

}  // namespace wuk
