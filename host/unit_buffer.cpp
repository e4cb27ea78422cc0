// The process-code buffer.
#include "unit_buffer.h"

#include <algorithm>
#include <cassert>

#include "text_decoder.h"

namespace icv_front {

void init_units(UnitBuffer &units, size_t capacity, bool grow, bool from_text) {
    units.capacity = capacity;
    units.size = 0;
    units.origin = 0;
    units.from_text = from_text;
    units.bytes.allocate(grow ? std::min<size_t>(capacity, 256 * 1024) : capacity);
}

// Does not advance units.size: the caller adds the bytes it really stored. The pointer holds only
// until the next growth, which replaces the array.
unsigned char *unit_space(UnitBuffer &units, size_t want, size_t &got) {
    got = std::min(want, units.capacity - units.size);
    // With 256 KiB full and 64 KiB wanted, doubling wins and the array becomes 512 KiB, or the
    // capacity if that is less.
    if (units.bytes.size() < units.size + got)
        units.bytes.grow(std::min(units.capacity, std::max(units.size + got, 2 * units.bytes.size())), units.size);
    return units.bytes.data() + units.size;
}

void drop_front(UnitBuffer &units, size_t n) {
    // A partial value at the end may go only together with everything else, so what remains still
    // begins on a value boundary.
    assert(n == units.size || n % kUnitBytes == 0);
    if (n == 0) return;
    if (!units.from_text) units.origin += n;
    const size_t rest = units.size - n;
    // The two ranges overlap when more than n bytes remain, which memcpy does not allow.
    if (rest > 0) std::memmove(units.bytes.data(), units.bytes.data() + n, rest);
    units.size = rest;
}

uint64_t input_length(const UnitBuffer &units, size_t n) {
    if (!units.from_text) return n;
    uint64_t length = 0;
    for (size_t i = 0; i + kUnitBytes <= n; i += kUnitBytes) length += text_length(value_at(units.bytes.data() + i));
    return length;
}

}  // namespace icv_front
