// One-shot conversion of a whole string on a private descriptor, stopping
// at the first NUL unless FLAG_KEEP_NUL is given.
#include <cerrno>
#include <cstddef>

#include "common/stack_alignment.h"
#include "wuk-iconv/wuk_iconv.h"

namespace {

size_t flush(icv_state *cd, size_t *inleft, char **out, size_t *outlen) {
    char *no_input = nullptr;
    return _icv_iconv(cd, &no_input, inleft, out, outlen);
}

}  // namespace

// Realigned on entry, as _icv_iconv is: it reaches the vector kernels, and a
// sanitizer's frame for its own locals assumes the alignment too.
extern "C" WUK_REALIGN_STACK size_t _icv_iconvstr(char *inarray, size_t *inlen, char *outarray, size_t *outlen,
                                                  int flags) {
    const size_t length = *inlen;
    size_t inleft = length;

    icv_state *cd = _icv_open_attr(flags & FLAG_MASK_STRING, nullptr);
    if (cd == ICV_OPEN_FAILED) return ICV_FAILED;
    cd->string_mode = 1;

    char *in = inarray;
    char *out = outarray;
    size_t result = _icv_iconv(cd, &in, &inleft, &out, outlen);
    if (result != ICV_FAILED) {
        if (flush(cd, &inleft, &out, outlen) == ICV_FAILED) result = ICV_FAILED;
    } else if (errno == EILSEQ) {
        flush(cd, &inleft, &out, outlen);
        errno = EILSEQ;
    }

    const int saved = errno;
    _icv_close(cd);
    errno = saved;

    *inlen += inleft - length;  // the bytes left unconverted
    return result;
}
