// Hex replacement writer for Unicode targets, and this module's binding of
// the hex writer family.
#include <cstddef>

#include "common/hex_writer.h"
#include "module/write_unicode.h"

namespace {

bool put_char_unicode(uint8_t ch, unsigned char *&out, size_t &left, icv_state *cd) {
    return write_unicode(ch, &out, &left, cd) != -1;
}

}  // namespace

extern "C" {

int __replace_hex_utf32(int byte, const unsigned char **inbuf, unsigned char **outbuf, size_t *outbytesleft,
                        icv_state *cd, int hex_flags) {
    auto put = [cd](uint8_t ch, unsigned char *&o, size_t &l) { return put_char_unicode(ch, o, l, cd); };
    return wuk::write_hex_replacement(byte, inbuf, outbuf, outbytesleft, cd, hex_flags, put);
}

int __replace_hex(int byte, const unsigned char **inbuf, unsigned char **outbuf, size_t *outbytesleft,
                  icv_state *cd, int hex_flags) {
    return __replace_hex_utf32(byte & 0xFF, inbuf, outbuf, outbytesleft, cd, hex_flags);
}

}  // extern "C"
