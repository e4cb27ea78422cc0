// Hex replacement writer for process-code targets: each character of the
// form becomes one 4-byte little-endian value.
#include <cstddef>

#include "byte_output.h"
#include "hex_writer.h"
#include "pending_mark.h"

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
    const int32_t mark = cd->bom_written;  // the replay writes UTF-16
    if (!wuk::replay_escape_history(*inbuf, out, left, cd, hex_flags)) return wuk::fail_keeping_mark(cd, mark);
    if (!wuk::put_hex_form(byte, hex_flags, out, left, put_char_wchar)) return wuk::fail_keeping_mark(cd, mark);
    *outbuf = out;
    *outbytesleft = left;
    return 0;
}
