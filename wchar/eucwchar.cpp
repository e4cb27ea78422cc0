// eucJP process code: one character per 32-bit value, the code-set tag in
// bits 28-29 and the character's bytes, less their top bits, in 7-bit fields.
//
//   bits 0-6 low field, 7-13 middle field, 14-20 high field (0 when valid),
//   21-27 and 30-31 never examined.
#include "euc_decode.h"
#include "process_code_reader.h"

extern "C" {

int __read_eucwchar(uint16_t *euc_code, const unsigned char **inbuf, size_t *inbytesleft, unsigned char **outbuf,
                    size_t *outbytesleft, icv_state *cd) {
    return wuk::read_process_code<wuk::decode_euc>(euc_code, inbuf, inbytesleft, outbuf, outbytesleft, cd);
}

// Checks nothing: the bytes' top bits are dropped for code sets 1-3, and
// every number but 0, 1 and 2 builds code set 3.
wchar_t __get_eucwchar(int code_set, uint8_t first, uint8_t second) {
    const uint32_t hi = uint32_t{first} & 0x7F;
    const uint32_t lo = uint32_t{second} & 0x7F;
    uint32_t value;
    switch (code_set) {
    case 0: value = first; break;
    case 1: value = wuk::kTagCodeSet1 | hi << 7 | lo; break;
    case 2: value = wuk::kTagCodeSet2 | hi; break;
    default: value = wuk::kTagCodeSet3 | hi << 7 | lo; break;
    }
    return static_cast<wchar_t>(value);
}

}  // extern "C"
