// Process code waiting for the module: 4-byte values in input order.
//
// No offset is stored per value. The values held always come from one
// unbroken stretch of input starting at `origin`: process code byte for
// byte, or EUC-JP text whose characters' lengths follow from the values
// built from them. A failing value's offset is worked out from the stretch's
// start when it is reported.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "raw_bytes.h"

namespace icv_front {

inline constexpr size_t kUnitBytes = 4;

// The value of the 4 bytes at p, low byte first.
inline uint32_t value_at(const unsigned char *p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

struct UnitBuffer {
    RawBytes bytes;
    size_t size = 0;      // bytes held
    size_t capacity = 0;  // most bytes ever held
    uint64_t origin = 0;  // stream offset of the input behind bytes[0]
    bool from_text = false;
};

// Fixed buffers are allocated whole; growing ones (string mode) double up
// to the capacity as they fill.
void init_units(UnitBuffer &units, size_t capacity, bool grow, bool from_text);

// Room for up to `want` more bytes at the returned pointer, their number in
// `got` (0 when the buffer is at its capacity).
unsigned char *unit_space(UnitBuffer &units, size_t want, size_t &got);

// Removes the first n bytes (whole values, or everything). For process code
// the origin moves past them; for text it is left for the caller to set
// from its own position, so that no value's length is summed on the
// common path.
void drop_front(UnitBuffer &units, size_t n);

// The length of the input behind units[0..n) (n a multiple of 4 for text).
uint64_t input_length(const UnitBuffer &units, size_t n);

// The stream offset of the input behind the value that holds byte index.
inline uint64_t origin_at(const UnitBuffer &units, size_t index) {
    return units.origin + input_length(units, index / kUnitBytes * kUnitBytes);
}

}  // namespace icv_front
