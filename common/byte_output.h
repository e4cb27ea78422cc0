// Byte-at-a-time output for the byte-oriented writers: the room is tested
// before every byte, so a sequence that does not fit leaves the bytes that
// did fit in the buffer beyond the caller's committed position.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace wuk {

inline bool put_byte(unsigned char *&out, size_t &left, uint8_t byte) {
    if (left == 0) {
        errno = E2BIG;
        return false;
    }
    *out++ = byte;
    --left;
    return true;
}

inline bool put_bytes(unsigned char *&out, size_t &left, const uint8_t *bytes, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (!put_byte(out, left, bytes[i])) return false;
    return true;
}

}  // namespace wuk
