// Hex replacement writers for byte targets and for ISO-2022-JP.
#include <cstddef>

#include "common/byte_output.h"
#include "common/cursors.h"
#include "common/hex_writer.h"
#include "common/iso2022jp_designations.h"
#include "wuk-iconv/wuk_iconv.h"

namespace {

bool put_char_byte(uint8_t ch, unsigned char *&out, size_t &left) { return wuk::put_byte(out, left, ch); }

}  // namespace

extern "C" {

int __replace_hex_ascii(int byte, const unsigned char **inbuf, unsigned char **outbuf, size_t *outbytesleft,
                        icv_state *cd, int hex_flags) {
    return wuk::write_hex_replacement(byte, inbuf, outbuf, outbytesleft, cd, hex_flags, put_char_byte);
}

// Never consults the history. The designation of JIS X 0201 Roman, where the
// form's characters live, is written on every call while another set is
// designated; shift_state is the caller's to keep.
int __replace_hex_iso2022jp(int byte, const unsigned char ** /*inbuf*/, unsigned char **outbuf,
                            size_t *outbytesleft, icv_state *cd, int hex_flags) {
    const wuk::OutputVars caller{outbuf, outbytesleft};
    wuk::Cursors w = wuk::working_copy(caller);
    if (cd->shift_state != 0 && !wuk::put_bytes(w.out, w.outleft, wuk::kDesignateRoman, sizeof wuk::kDesignateRoman)) return -1;
    if (!wuk::put_hex_form(byte, hex_flags, w.out, w.outleft, put_char_byte)) return -1;
    wuk::commit(caller, w);
    return 0;
}

}  // extern "C"
