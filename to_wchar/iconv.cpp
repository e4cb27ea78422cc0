// The conversion entry point: UTF-16LE in, eucJP process code out, one
// 4-byte little-endian value per character; the fast run's
// kernel chosen when the object is loaded (kernel_select.cpp).
#include "common/stack_alignment.h"
#include "from_unicode/convert_loop.h"
#include "from_unicode/entry_points.h"
#include "to_wchar/process_code_target.h"

using Target = wuk::EucjpProcessCode;

extern "C" {

WUK_REALIGN_STACK size_t _icv_iconv(icv_state *cd, char **inbuf, size_t *inbytesleft, char **outbuf,
                                    size_t *outbytesleft) {
    return wuk::convert_from_utf16le<Target>(cd, inbuf, inbytesleft, outbuf, outbytesleft, wuk_best_run_kernel);
}

}  // extern "C"

size_t iconv_with_run_kernel(wuk::RunKernel kernel, icv_state *cd, char **inbuf, size_t *inbytesleft, char **outbuf,
                             size_t *outbytesleft) {
    return wuk::convert_from_utf16le<Target>(cd, inbuf, inbytesleft, outbuf, outbytesleft, kernel);
}

size_t iconv_per_character(icv_state *cd, char **inbuf, size_t *inbytesleft, char **outbuf, size_t *outbytesleft) {
    return wuk::convert_from_utf16le<Target>(cd, inbuf, inbytesleft, outbuf, outbytesleft, nullptr);
}
