// Hex restorer for 4-byte process-code input: either prefix, any flags.
#include "common/restore_hex.h"

// Restores a hex form without looking at the conversion state, so the restore flag must be tested
// before the call, as read_process_code does.
extern "C" int __restore_hex_wchar(const unsigned char **inbuf, size_t *inbytesleft, unsigned char **outbuf,
                                   size_t *outbytesleft, icv_state * /*cd*/) {
    return wuk::restore_hex_form<4>(inbuf, inbytesleft, outbuf, outbytesleft, {true, true},
                                    [](const unsigned char *p) {
                                        // Widened before shifting: a byte promoted to int could
                                        // reach the sign bit at 24.
                                        return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
                                               uint32_t{p[3]} << 24;
                                    });
}
