// Hex replacement writer for process-code targets: each character of the
// form becomes one 4-byte little-endian value.
#include <cstddef>

#include "byte_output.h"
#include "hex_writer.h"

namespace {

bool put_char_wchar(uint8_t ch, unsigned char *&out, size_t &left) {
    const uint8_t value[4] = {ch, 0, 0, 0};
    return wuk::put_bytes(out, left, value, 4);
}

}  // namespace

extern "C" int __replace_hex_wchar(int byte, const unsigned char **inbuf, unsigned char **outbuf,
                                   size_t *outbytesleft, icv_state *cd, int hex_flags) {
    unsigned char *out = *outbuf;
    size_t left = *outbytesleft;
    if (!wuk::replay_escape_history(*inbuf, out, left, cd, hex_flags)) return -1;
    if (!wuk::put_hex_form(byte, hex_flags, out, left, put_char_wchar)) return -1;
    *outbuf = out;
    *outbytesleft = left;
    return 0;
}
