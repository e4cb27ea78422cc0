// Hex replacement writer for process-code targets: each character of the
// form becomes one 4-byte little-endian value.
#include <cstddef>

#include "common/byte_output.h"
#include "common/hex_writer.h"

namespace {

bool put_char_wchar(uint8_t ch, unsigned char *&out, size_t &left) {
    const uint8_t value[4] = {ch, 0, 0, 0};
    return wuk::put_bytes(out, left, value, 4);
}

}  // namespace

extern "C" int __replace_hex_wchar(int byte, const unsigned char **inbuf, unsigned char **outbuf,
                                   size_t *outbytesleft, icv_state *cd, int hex_flags) {
    return wuk::write_hex_replacement(byte, inbuf, outbuf, outbytesleft, cd, hex_flags, put_char_wchar);
}
