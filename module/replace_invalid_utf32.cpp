// Invalid-character replacement writer for Unicode targets, and this
// module's binding of the replacement writer family.
#include <cstddef>

#include "common/cursors.h"
#include "module/write_unicode.h"

extern "C" {

// Under a non-identical behaviour the replacement U+FFFD is itself a
// character without an identical target: the policy takes it, as the one
// byte just before the input pointer.
int __replace_invalid_utf32(const unsigned char **inbuf, unsigned char **outbuf, size_t *outbytesleft,
                            icv_state *cd) {
    const wuk::OutputVars caller{outbuf, outbytesleft};
    wuk::Cursors w = wuk::working_copy(caller, *inbuf);
    int result;
    if ((cd->behavior & FLAG_MASK_NON_IDENTICAL) != 0 && cd->replacement_char == kReplacementCharacter)
        result = __icv_non_identical(&w.in, &w.out, &w.outleft, cd, 1);
    else
        result = write_unicode(cd->replacement_char, &w.out, &w.outleft, cd);
    if (result == -1) return -1;
    wuk::commit(caller, w);
    return 0;
}

int __replace_invalid(const unsigned char **inbuf, unsigned char **outbuf, size_t *outbytesleft, icv_state *cd) {
    return __replace_invalid_utf32(inbuf, outbuf, outbytesleft, cd);
}

}  // extern "C"
