// Process code waiting for the module: the 4-byte values in input order,
// and for each value the stream offset of the input it came from (the
// value's own first byte, or the EUC-JP character it was built from), so
// that a failure reported at a value names the input that caused it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace icvconv {

inline constexpr size_t kUnitBytes = 4;

// The value of the 4 bytes at p, low byte first.
inline uint32_t value_at(const unsigned char *p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

struct UnitBuffer {
    std::vector<unsigned char> bytes;
    std::vector<uint64_t> origins;  // one per value, partial tail included
    size_t size = 0;                // bytes held
    size_t capacity = 0;            // most bytes ever held
};

// Fixed buffers are allocated whole; growing ones (--string) double up to
// the capacity as they fill.
void init_units(UnitBuffer &units, size_t capacity, bool grow);

bool units_full(const UnitBuffer &units);

// Appends one value built from the input at origin. The buffer must not be
// full and must hold whole values.
void append_unit(UnitBuffer &units, uint32_t value, uint64_t origin);

// Room for raw process code read straight into the buffer: up to `want`
// bytes at the returned pointer, their number in `got`.
unsigned char *raw_space(UnitBuffer &units, size_t want, size_t &got);

// Takes n raw bytes put at raw_space; `at` is the stream offset of the first.
void commit_raw(UnitBuffer &units, size_t n, uint64_t at);

// Removes the first n bytes: whole values, or everything.
void drop_front(UnitBuffer &units, size_t n);

// The stream offset behind the value that holds byte index.
uint64_t origin_at(const UnitBuffer &units, size_t index);

}  // namespace icvconv
