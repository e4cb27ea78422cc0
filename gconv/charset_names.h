// The charsets' names and behaviour, apart from the steps glibc opens: the
// adapter, the writer of gconv-modules and icvconv's -f all read them here.
#pragma once

#include <cstdint>

#include "wuk_iconv.h"

namespace wuk_gconv {

enum class Source { process_code, text };

struct SourceName {
    const char *name;
    Source source;
};
inline constexpr SourceName kSources[] = {
    {"WCHAR_T-EUCJP", Source::process_code},
    {"EUC-JP-WUK", Source::text},
};

// A variant is the source's name with a suffix; its behaviour flags are
// those of the module's descriptor. Restoring writes the raw bytes that
// hex forms stand for among the UTF-16 units, which no character set can
// carry on: that variant serves the direct step to UTF-16LE alone, and
// restores only when that step writes the caller's output.
struct Variant {
    const char *suffix;
    uint32_t flags;
    bool direct_only;
};
inline constexpr Variant kVariants[] = {
    {"", 0, false},
    {"-REPLACE", FLAG_REPLACE_INVALID, false},
    {"-HEX", FLAG_ILLEGAL_REPLACE_HEX | FLAG_NON_IDENTICAL_REPLACE_HEX, false},
    {"-RESTORE", FLAG_ILLEGAL_RESTORE_HEX | FLAG_NON_IDENTICAL_RESTORE_HEX, true},
};

}  // namespace wuk_gconv
