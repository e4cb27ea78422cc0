// The conversion loop without its fast path: every character through the
// per-character path. The reference that the fast path is tested against.
#pragma once

#include <cstddef>

#include "wuk_iconv.h"

size_t iconv_per_character(icv_state *cd, char **inbuf, size_t *inbytesleft, char **outbuf, size_t *outbytesleft);
