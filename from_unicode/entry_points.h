// What each module from UTF-16LE defines beside its exported names, for its
// tests and the benchmark (hidden, not in the export list).
#pragma once

#include <cstddef>

#include "from_unicode/fast_run.h"
#include "wuk-iconv/wuk_iconv.h"

extern "C" {
// The kernel this CPU runs best, chosen once when the object is loaded, and
// its resolver: choose<kRunKernels<the module's target>> of this CPU's
// features.
void wuk_best_run_kernel(wuk::Cursors *c, unsigned stops);
wuk::RunKernel wuk_pick_run_kernel();
}

// _icv_iconv with the given kernel, and with the plain loop alone.
size_t iconv_with_run_kernel(wuk::RunKernel kernel, icv_state *cd, char **inbuf, size_t *inbytesleft, char **outbuf,
                             size_t *outbytesleft);
size_t iconv_per_character(icv_state *cd, char **inbuf, size_t *inbytesleft, char **outbuf, size_t *outbytesleft);
