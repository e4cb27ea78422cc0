// UTF-16 writer and the Unicode defaults of a new descriptor.
#include "module/write_unicode.h"

#include <cerrno>

#include "common/counting.h"
#include "common/cursors.h"

namespace {

constexpr uint32_t kMaxCodePoint = 0x10FFFF;
constexpr uint32_t kByteOrderMark = 0xFEFF;

}  // namespace

int write_unicode(uint32_t code_point, unsigned char **outbuf, size_t *outbytesleft, icv_state *cd) {
    if (code_point > kMaxCodePoint) {
        errno = EILSEQ;
        return -1;
    }

    // Up to three units: mark, then one unit or a surrogate pair.
    uint16_t units[3];
    int count = 0;
    if (cd->bom_written == 0) units[count++] = kByteOrderMark;
    if (code_point <= 0xFFFF) {
        units[count++] = static_cast<uint16_t>(code_point);
    } else {
        const uint32_t w = code_point - 0x10000;
        units[count++] = static_cast<uint16_t>(0xD800 + (w >> 10));
        units[count++] = static_cast<uint16_t>(0xDC00 + (w & 0x3FF));
    }

    // Stored byte by byte against the room, so a sequence that does not fit
    // leaves its first bytes in the buffer but commits nothing.
    const wuk::OutputVars caller{outbuf, outbytesleft};
    wuk::Cursors w = wuk::working_copy(caller);
    const bool little = cd->little_endian == 1;
    for (int i = 0; i < count; ++i) {
        const uint8_t first = little ? units[i] & 0xFF : units[i] >> 8;
        const uint8_t second = little ? units[i] >> 8 : units[i] & 0xFF;
        const uint8_t pair[2] = {first, second};
        for (uint8_t byte : pair) {
            if (w.outleft == 0) {
                errno = E2BIG;
                return -1;
            }
            *w.out++ = byte;
            --w.outleft;
        }
    }

    const int written = count * 2;
    wuk::commit(caller, w);
    if (cd->bom_written == 0) cd->bom_written = 1;
    if (code_point == kReplacementCharacter) wuk::count_non_identical(cd);
    return written;
}

void _icv_reset_unicode(icv_state *cd) {
    cd->little_endian = 1;
    cd->bom_written = 1;
    cd->replacement_char = kReplacementCharacter;
}
