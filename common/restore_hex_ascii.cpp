// Hex restorer for byte input: each prefix only under its own restore bit.
#include "common/restore_hex.h"

extern "C" int __restore_hex_ascii(const unsigned char **inbuf, size_t *inbytesleft, unsigned char **outbuf,
                                   size_t *outbytesleft, icv_state *cd) {
    const wuk::AcceptedPrefixes accepted{(cd->behavior & FLAG_ILLEGAL_RESTORE_HEX) != 0,
                                         (cd->behavior & FLAG_NON_IDENTICAL_RESTORE_HEX) != 0};
    return wuk::restore_hex_form<1>(inbuf, inbytesleft, outbuf, outbytesleft, accepted,
                                    [](const unsigned char *p) { return uint32_t{*p}; });
}
