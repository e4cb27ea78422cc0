// Open with the defaults of eucJP process-code output.
#include "from_unicode/open_defaults.h"

// '?': what Python's "replace" and glibc's //TRANSLIT fall back to, and a
// valid process-code value (code set 0).
inline constexpr uint32_t kProcessCodeReplacement = '?';

extern "C" icv_state *_icv_open_attr(int flags, void * /*reserved*/) {
    return wuk::open_from_utf16le(flags, kProcessCodeReplacement);
}
