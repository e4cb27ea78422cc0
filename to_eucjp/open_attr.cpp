// Open with the defaults of EUC-JP text output.
#include "from_unicode/open_defaults.h"

// '?': what Python's "replace" and glibc's //TRANSLIT fall back to, and one
// byte that every reader of EUC-JP text takes.
inline constexpr uint32_t kEucjpTextReplacement = '?';

extern "C" icv_state *_icv_open_attr(int flags, void * /*reserved*/) {
    return wuk::open_from_utf16le(flags, kEucjpTextReplacement);
}
