// The charsets the glibc adapter offers: two of ours, each in four variants
// of the error policy, each converted to and from three Unicode forms. One
// table, read by the adapter when glibc opens a step and by the writer of
// gconv-modules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "encode/encode_frame.h"
#include "gconv/charset_names.h"
#include "utf8/output_forms.h"
#include "wuk-iconv/wuk_iconv.h"

namespace wuk_gconv {

// A step's target is the form its output takes; INTERNAL is glibc's UCS-4.
// A back step reads the same forms, by the same names.
using Target = wuk_utf8::OutputForm;
using wuk_utf8::facts_of;

// UTF-8 goes by glibc's own name of its builtin charset: iconvconfig
// crashes on a module to the alias UTF-8//.
struct TargetName {
    const char *name;  // as glibc names it in a step
    Target target;
};
inline constexpr TargetName kTargets[] = {
    {"UTF-16LE//", Target::utf16le},
    {"ISO-10646/UTF8/", Target::utf8},
    {"INTERNAL", Target::ucs4},
};

// The adapter's file, without ".so", as gconv-modules names it.
inline constexpr const char kAdapterName[] = "EUC-JP-WUK";

// Every step's cost. A chain through INTERNAL adds at least one more step,
// so the direct steps win for UTF-16LE and UTF-8 and INTERNAL serves every
// other target.
inline constexpr int kStepCost = 1;

// The input a back step reads from the Unicode form glibc hands it.
constexpr encode::Source back_source(Target from) {
    return from == Target::utf16le ? encode::Source::utf16le
           : from == Target::utf8  ? encode::Source::utf8
                                   : encode::Source::ucs4;
}

// Whether a variant is served as the target of a back step: restoring
// writes raw bytes, which EUC-JP text carries and the process-code module
// does not write.
constexpr bool back_serves(Source target, uint32_t flags) {
    return (flags & FLAG_MASK_RESTORE) == 0 || target == Source::text;
}

struct Charset {
    Source source;
    uint32_t flags;
};

// Reads glibc's name of a step's source ("EUC-JP-WUK-HEX//").
inline bool find_charset(const char *name, Charset &out) {
    for (const SourceName &s : kSources) {
        const size_t n = std::strlen(s.name);
        if (std::strncmp(name, s.name, n) != 0) continue;
        for (const Variant &v : kVariants) {
            const size_t m = std::strlen(v.suffix);
            if (std::strncmp(name + n, v.suffix, m) == 0 && std::strcmp(name + n + m, "//") == 0) {
                out = {s.source, v.flags};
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

}  // namespace wuk_gconv
