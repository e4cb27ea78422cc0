// This module's bindings of the two writer families: process code.
#include "wuk-iconv/wuk_iconv.h"

extern "C" {

int __replace_hex(int byte, const unsigned char **inbuf, unsigned char **outbuf, size_t *outbytesleft,
                  icv_state *cd, int hex_flags) {
    return __replace_hex_wchar(byte & 0xFF, inbuf, outbuf, outbytesleft, cd, hex_flags);
}

int __replace_invalid(const unsigned char ** /*inbuf*/, unsigned char **outbuf, size_t *outbytesleft,
                      icv_state *cd) {
    return __replace_invalid_wchar(outbuf, outbytesleft, cd);
}

}  // extern "C"
