// A writer that makes several UTF-16 writes for one piece of output and
// fails part-way commits nothing. The first write may have carried a
// pending byte-order mark and marked it written; the mark must be pending
// again, or the retry would convert without it.
#pragma once

#include <cstdint>

#include "wuk-iconv/wuk_iconv.h"

namespace wuk {

// Fails the operation, restoring bom_written as it was on entry.
inline int fail_keeping_mark(icv_state *cd, int32_t bom_written_at_entry) {
    cd->bom_written = bom_written_at_entry;
    return -1;
}

}  // namespace wuk
