// The last newline of a stretch of input, one backward scan per form.
#include "front/newline_cut.h"

#include <cstring>

#include "wuk-iconv/icv_convert_types.h"
#include "eucjp/process_code.h"

namespace icv_front {

using eucjp::kUnitBytes;
using eucjp::value_at;

size_t end_of_last_line(const unsigned char *data, size_t size, int input) {
    if (input == ICV_CONVERT_EUCJP) {
        const void *newline = memrchr(data, '\n', size);
        return newline == nullptr ? 0 : static_cast<size_t>(static_cast<const unsigned char *>(newline) - data) + 1;
    }
    for (size_t at = size / kUnitBytes * kUnitBytes; at >= kUnitBytes; at -= kUnitBytes)
        if (value_at(data + at - kUnitBytes) == '\n') return at;
    return 0;
}

size_t end_of_first_line(const unsigned char *data, size_t size, int input) {
    if (input == ICV_CONVERT_EUCJP) {
        const void *newline = std::memchr(data, '\n', size);
        return newline == nullptr ? 0 : static_cast<size_t>(static_cast<const unsigned char *>(newline) - data) + 1;
    }
    for (size_t at = kUnitBytes; at <= size; at += kUnitBytes)
        if (value_at(data + at - kUnitBytes) == '\n') return at;
    return 0;
}

}  // namespace icv_front
