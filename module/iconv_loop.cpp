// The conversion loop: eucJP process code in, UTF-16LE out, one character
// at a time, with the caller's cursors committed after every character that
// completed, so that a failure leaves them just behind the last one.
#include <cstddef>
#include <cstdint>

#include "code_set_tables.h"
#include "euc_decode.h"
#include "process_code_reader.h"
#include "write_unicode.h"

namespace {

size_t running_count(const icv_state *cd) { return static_cast<uint32_t>(cd->non_identical_count); }

}  // namespace

extern "C" size_t _icv_iconv(icv_state *cd, char **inbuf, size_t *inbytesleft, char **outbuf,
                             size_t *outbytesleft) {
    // The host's flush call: UTF-16LE has no closing sequence.
    if (inbuf == nullptr || *inbuf == nullptr) return 0;

    const auto *in = reinterpret_cast<const unsigned char *>(*inbuf);
    size_t inleft = *inbytesleft;
    auto *out = reinterpret_cast<unsigned char *>(*outbuf);
    size_t outleft = *outbytesleft;

    while (inleft > 0) {
        uint16_t euc_code;
        const int read = wuk::read_process_code<wuk::decode_euc>(&euc_code, &in, &inleft, &out, &outleft, cd);
        if (read == -1) return static_cast<size_t>(-1);

        if (read != 0) {
            // String mode ends at a NUL, which stays unconsumed.
            if (cd->string_mode == 1 && ((cd->behavior & FLAG_KEEP_NUL) | euc_code) == 0) break;

            const uint16_t u = wuk::map_euc_code(euc_code);
            int written;
            if ((cd->behavior & FLAG_MASK_NON_IDENTICAL) != 0 && u == wuk::kNoCharacter)
                written = __icv_non_identical(&in, &out, &outleft, cd, static_cast<int>(wuk::kUnitBytes));
            else
                written = write_unicode_unit(u, &out, &outleft, cd);
            if (written == -1) return static_cast<size_t>(-1);
        }

        *inbuf = const_cast<char *>(reinterpret_cast<const char *>(in));
        *inbytesleft = inleft;
        *outbuf = reinterpret_cast<char *>(out);
        *outbytesleft = outleft;
    }
    return running_count(cd);
}
