// eucJP process code as the front end and the adapter build and read it:
// 4-byte values, low byte first, in the layout of the module's
// __get_eucwchar (euc_decode.h: the code-set tag in bits 28-29, the bytes
// less their top bit in 7-bit fields).
#pragma once

#include <cstddef>
#include <cstdint>

#include "wchar/euc_decode.h"
#include "wuk-iconv/wuk_iconv.h"

namespace eucjp {

using wuk::kUnitBytes;

// The value of the 4 bytes at p, low byte first.
inline uint32_t value_at(const unsigned char *p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// What __get_eucwchar(code_set, first, second) gives.
using wuk::build_value;

}  // namespace eucjp
