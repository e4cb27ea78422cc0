// The charsets' names and behaviour, apart from the steps glibc opens: the
// adapter, the writer of gconv-modules and icvconv's -f all read them here.
#pragma once

#include <cstdint>

#include "wuk-iconv/wuk_iconv.h"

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
// those of the module's descriptor. A restoring variant serves only the
// targets that carry restored bytes (output_forms.h), and restores only
// when its step writes the caller's output.
struct Variant {
    const char *suffix;
    uint32_t flags;
};
inline constexpr Variant kVariants[] = {
    {"", 0},
    {"-REPLACE", FLAG_REPLACE_INVALID},
    {"-HEX", FLAG_ILLEGAL_REPLACE_HEX | FLAG_NON_IDENTICAL_REPLACE_HEX},
    {"-RESTORE", FLAG_ILLEGAL_RESTORE_HEX | FLAG_NON_IDENTICAL_RESTORE_HEX},
};

}  // namespace wuk_gconv
