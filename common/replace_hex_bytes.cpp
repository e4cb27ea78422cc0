// Hex replacement writers for byte targets and for ISO-2022-JP.
#include <cstddef>

#include "byte_output.h"
#include "hex_writer.h"
#include "wuk_iconv.h"

namespace {

bool put_char_byte(uint8_t ch, unsigned char *&out, size_t &left) { return wuk::put_byte(out, left, ch); }

// ESC ( J: JIS X 0201 Roman, where the form's characters live.
constexpr uint8_t kDesignateRoman[3] = {0x1B, 0x28, 0x4A};

}  // namespace

extern "C" {

int __replace_hex_ascii(int byte, const unsigned char **inbuf, unsigned char **outbuf, size_t *outbytesleft,
                        icv_state *cd, int hex_flags) {
    return wuk::write_hex_replacement(byte, inbuf, outbuf, outbytesleft, cd, hex_flags, put_char_byte);
}

// Never consults the history. The designation is written on every call
// while another set is designated; shift_state is the caller's to keep.
int __replace_hex_iso2022jp(int byte, const unsigned char ** /*inbuf*/, unsigned char **outbuf,
                            size_t *outbytesleft, icv_state *cd, int hex_flags) {
    unsigned char *out = *outbuf;
    size_t left = *outbytesleft;
    if (cd->shift_state != 0 && !wuk::put_bytes(out, left, kDesignateRoman, sizeof kDesignateRoman)) return -1;
    if (!wuk::put_hex_form(byte, hex_flags, out, left, put_char_byte)) return -1;
    *outbuf = out;
    *outbytesleft = left;
    return 0;
}

}  // extern "C"
