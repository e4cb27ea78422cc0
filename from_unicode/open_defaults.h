// Open for the modules from UTF-16LE: the descriptor words their input
// fixes, and the replacement character each target chooses.
#pragma once

#include <cstdint>

#include "wuk-iconv/wuk_iconv.h"

namespace wuk {

// little_endian 1: the input is UTF-16LE, as __restore_hex_ucs reads it.
// bom_written 1: no byte-order mark is ever written.
inline icv_state *open_from_utf16le(int flags, uint32_t replacement_char) {
    icv_state *cd = __icv_open_attr(flags);
    if (cd == ICV_OPEN_FAILED) return cd;
    cd->little_endian = 1;
    cd->bom_written = 1;
    cd->replacement_char = replacement_char;
    return cd;
}

}  // namespace wuk
