// Private entries of the conversion loop, for the tests and the benchmark.
#pragma once

#include <cstddef>

#include "module/ordinary_kernels.h"
#include "wuk-iconv/wuk_iconv.h"

// The conversion loop without its fast path: every character through the
// per-character path. The reference that the fast path is tested against.
size_t iconv_per_character(icv_state *cd, char **inbuf, size_t *inbytesleft, char **outbuf, size_t *outbytesleft);

// _icv_iconv with the fast run through the kernel named, whichever this CPU
// would pick.
size_t iconv_with_kernel(wuk::OrdinaryKernel kernel, icv_state *cd, char **inbuf, size_t *inbytesleft, char **outbuf,
                         size_t *outbytesleft);
