// The newlines of a stretch of input, one scan each way per unit width.
#include "front/newline_cut.h"

#include <cstring>

#include "front/input_forms.h"

namespace icv_front {
namespace {

// A newline unit of `width` bytes at p: 0x0A, then zero bytes (low byte first).
inline bool newline_at(const unsigned char *p, size_t width) {
    if (p[0] != '\n') return false;
    for (size_t i = 1; i < width; ++i)
        if (p[i] != 0) return false;
    return true;
}

}  // namespace

size_t end_of_last_line(const unsigned char *data, size_t size, int input) {
    const size_t width = unit_bytes_of(input);
    if (width == 1) {
        const void *newline = memrchr(data, '\n', size);
        return newline == nullptr ? 0 : static_cast<size_t>(static_cast<const unsigned char *>(newline) - data) + 1;
    }
    for (size_t at = size / width * width; at >= width; at -= width)
        if (newline_at(data + at - width, width)) return at;
    return 0;
}

size_t end_of_first_line(const unsigned char *data, size_t size, int input) {
    const size_t width = unit_bytes_of(input);
    if (width == 1) {
        const void *newline = std::memchr(data, '\n', size);
        return newline == nullptr ? 0 : static_cast<size_t>(static_cast<const unsigned char *>(newline) - data) + 1;
    }
    for (size_t at = width; at <= size; at += width)
        if (newline_at(data + at - width, width)) return at;
    return 0;
}

}  // namespace icv_front
