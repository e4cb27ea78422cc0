// eucJP process code: one character per 32-bit value, the code-set tag in
// bits 28-29 and the character's bytes, less their top bits, in 7-bit fields.
//
//   bits 0-6 low field, 7-13 middle field, 14-20 high field (0 when valid),
//   21-27 and 30-31 never examined.
#include "wchar/euc_decode.h"
#include "wchar/process_code_reader.h"

extern "C" {

int __read_eucwchar(uint16_t *euc_code, const unsigned char **inbuf, size_t *inbytesleft, unsigned char **outbuf,
                    size_t *outbytesleft, icv_state *cd) {
    return wuk::read_process_code<wuk::decode_euc>(euc_code, inbuf, inbytesleft, outbuf, outbytesleft, cd);
}

wchar_t __get_eucwchar(int code_set, uint8_t first, uint8_t second) {
    return static_cast<wchar_t>(wuk::build_value(code_set, first, second));
}

}  // extern "C"
