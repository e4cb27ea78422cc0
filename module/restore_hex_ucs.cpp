// Hex restorer for 16-bit Unicode input, in the descriptor's byte order.
#include "common/restore_hex.h"

// Restores hex forms from two-byte units by giving the shared template a reader that builds each
// value low byte first when little_endian is 1, and high byte first for any other value of that
// field.
extern "C" int __restore_hex_ucs(const unsigned char **inbuf, size_t *inbytesleft, unsigned char **outbuf,
                                 size_t *outbytesleft, icv_state *cd) {
    const bool little = cd->little_endian == 1;
    return wuk::restore_hex_form<2>(inbuf, inbytesleft, outbuf, outbytesleft, {true, true},
                                    [little](const unsigned char *p) {
                                        return little ? uint32_t{p[0]} | uint32_t{p[1]} << 8
                                                      : uint32_t{p[0]} << 8 | uint32_t{p[1]};
                                    });
}
