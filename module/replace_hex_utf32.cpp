// Hex replacement writer for Unicode targets, and this module's binding of
// the hex writer family.
#include <cstddef>

#include "hex_writer.h"
#include "pending_mark.h"
#include "write_unicode.h"

namespace {

bool put_char_unicode(uint8_t ch, unsigned char *&out, size_t &left, icv_state *cd) {
    return write_unicode(ch, &out, &left, cd) != -1;
}

}  // namespace

extern "C" {

int __replace_hex_utf32(int byte, const unsigned char **inbuf, unsigned char **outbuf, size_t *outbytesleft,
                        icv_state *cd, int hex_flags) {
    unsigned char *out = *outbuf;
    size_t left = *outbytesleft;
    const int32_t mark = cd->bom_written;
    if (!wuk::replay_escape_history(*inbuf, out, left, cd, hex_flags)) return wuk::fail_keeping_mark(cd, mark);
    auto put = [cd](uint8_t ch, unsigned char *&o, size_t &l) { return put_char_unicode(ch, o, l, cd); };
    if (!wuk::put_hex_form(byte, hex_flags, out, left, put)) return wuk::fail_keeping_mark(cd, mark);
    *outbuf = out;
    *outbytesleft = left;
    return 0;
}

int __replace_hex(int byte, const unsigned char **inbuf, unsigned char **outbuf, size_t *outbytesleft,
                  icv_state *cd, int hex_flags) {
    return __replace_hex_utf32(byte & 0xFF, inbuf, outbuf, outbytesleft, cd, hex_flags);
}

}  // extern "C"
