// The charsets the glibc adapter offers: two sources, each in four
// variants of the error policy, each to two targets. One table, read by the
// adapter when glibc opens a step and by the writer of gconv-modules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "wuk_iconv.h"

namespace wuk_gconv {

enum class Source { process_code, text };
enum class Target { utf16le, utf8, internal };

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

// UTF-8 goes by glibc's own name of its builtin charset: iconvconfig
// crashes on a module to the alias UTF-8//. The module writes characters of
// the Basic Multilingual Plane only, one UTF-16 unit each, which a target
// stores in from least_bytes to most_bytes.
struct TargetName {
    const char *name;  // as glibc names it in a step
    Target target;
    int least_bytes;
    int most_bytes;
};
inline constexpr TargetName kTargets[] = {
    {"UTF-16LE//", Target::utf16le, 2, 2},
    {"ISO-10646/UTF8/", Target::utf8, 1, 3},
    {"INTERNAL", Target::internal, 4, 4},
};

// The adapter's file, without ".so", as gconv-modules names it.
inline constexpr const char kAdapterName[] = "EUC-JP-WUK";

// Every step's cost. A chain through INTERNAL adds at least one more step,
// so the direct steps win for UTF-16LE and UTF-8 and INTERNAL serves every
// other target.
inline constexpr int kStepCost = 1;

struct Charset {
    Source source;
    uint32_t flags;
    bool direct_only;
};

// Reads glibc's name of a step's source ("EUC-JP-WUK-HEX//").
inline bool find_charset(const char *name, Charset &out) {
    for (const SourceName &s : kSources) {
        const size_t n = std::strlen(s.name);
        if (std::strncmp(name, s.name, n) != 0) continue;
        for (const Variant &v : kVariants) {
            const size_t m = std::strlen(v.suffix);
            if (std::strncmp(name + n, v.suffix, m) == 0 && std::strcmp(name + n + m, "//") == 0) {
                out = {s.source, v.flags, v.direct_only};
                return true;
            }
        }
    }
    return false;
}

inline const TargetName *find_target(const char *name) {
    for (const TargetName &t : kTargets)
        if (std::strcmp(name, t.name) == 0) return &t;
    return nullptr;
}

inline const TargetName &target_name(Target target) {
    for (const TargetName &t : kTargets)
        if (t.target == target) return t;
    return kTargets[0];
}

}  // namespace wuk_gconv
