// Front-to-back reading of a fuzz input: a small header of parameters, then
// the bytes to convert. Reading past the end gives zeros, so every input is
// usable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzz {

using Bytes = std::vector<uint8_t>;

struct ByteReader {
    const uint8_t *next;
    size_t left;
};

inline uint8_t take_u8(ByteReader &r) {
    if (r.left == 0) return 0;
    --r.left;
    return *r.next++;
}

inline uint16_t take_u16(ByteReader &r) {
    const uint16_t low = take_u8(r);
    return static_cast<uint16_t>(low | take_u8(r) << 8);
}

inline uint32_t take_u32(ByteReader &r) {
    const uint32_t low = take_u16(r);
    return low | uint32_t{take_u16(r)} << 16;
}

inline Bytes take_rest(ByteReader &r) {
    Bytes rest(r.next, r.next + r.left);
    r.next += r.left;
    r.left = 0;
    return rest;
}

}  // namespace fuzz
