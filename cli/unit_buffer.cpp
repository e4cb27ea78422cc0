// The process-code buffer and its origins.
#include "unit_buffer.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace icvconv {
namespace {

// Rounds up so that a partial tail has an origin too: 5 bytes need (5 + 3) / 4 = 2.
size_t values_for(size_t bytes) { return (bytes + kUnitBytes - 1) / kUnitBytes; }

// Makes room for `bytes` bytes, growing a growing buffer by doubling.
void ensure(UnitBuffer &units, size_t bytes) {
    if (units.bytes.size() >= bytes) return;
    // The cap wins over the request, so callers must keep bytes within capacity, as append_unit
    // asserts and raw_space ensures by clamping.
    const size_t grown = std::min(units.capacity, std::max(bytes, 2 * units.bytes.size()));
    units.bytes.resize(grown);
    units.origins.resize(values_for(grown));
}

}  // namespace

void init_units(UnitBuffer &units, size_t capacity, bool grow) {
    units.capacity = capacity;
    units.size = 0;
    const size_t initial = grow ? std::min<size_t>(capacity, 64 * 1024) : capacity;
    units.bytes.assign(initial, 0);
    units.origins.assign(values_for(initial), 0);
}

// Full means that no whole value fits: with capacity 10 and size 8, two bytes are free but 12 >
// 10.
bool units_full(const UnitBuffer &units) { return units.size + kUnitBytes > units.capacity; }

void append_unit(UnitBuffer &units, uint32_t value, uint64_t origin) {
    assert(units.size % kUnitBytes == 0 && !units_full(units));
    ensure(units, units.size + kUnitBytes);
    unsigned char *p = units.bytes.data() + units.size;
    // Shifting stores the low byte first on any host, the order value_at reads.
    for (size_t i = 0; i < kUnitBytes; ++i) p[i] = static_cast<unsigned char>(value >> (8 * i));
    units.origins[units.size / kUnitBytes] = origin;
    units.size += kUnitBytes;
}

unsigned char *raw_space(UnitBuffer &units, size_t want, size_t &got) {
    got = std::min(want, units.capacity - units.size);
    // Growing may move the storage, so the pointer is taken afterwards and holds only until the
    // buffer next grows.
    ensure(units, units.size + got);
    return units.bytes.data() + units.size;
}

void commit_raw(UnitBuffer &units, size_t n, uint64_t at) {
    // Each value that starts among the new bytes starts at its own offset.
    const size_t first = values_for(units.size) * kUnitBytes;
    // A value begun by an earlier read keeps its origin. With size 6, n 7 and at 100, first is 8,
    // so values 2 and 3 get origins 102 and 106.
    for (size_t b = first; b < units.size + n; b += kUnitBytes) units.origins[b / kUnitBytes] = at + (b - units.size);
    units.size += n;
}

void drop_front(UnitBuffer &units, size_t n) {
    assert(n == units.size || n % kUnitBytes == 0);
    if (n == 0) return;
    const size_t rest = units.size - n;
    if (rest > 0) {
        std::memmove(units.bytes.data(), units.bytes.data() + n, rest);
        // When bytes remain, n is a multiple of kUnitBytes, so values and origins shift by the
        // same count and stay paired.
        std::memmove(units.origins.data(), units.origins.data() + n / kUnitBytes,
                     values_for(rest) * sizeof(uint64_t));
    }
    units.size = rest;
}

uint64_t origin_at(const UnitBuffer &units, size_t index) { return units.origins[index / kUnitBytes]; }

}  // namespace icvconv
