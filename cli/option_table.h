// The options icvconv's parser takes: getopt_long's short option string
// and long option table, the codes of the long options without a short
// form, and how options are named in messages.
#pragma once

#include <getopt.h>

#include <string>
#include <string_view>

namespace icvconv {

// Codes of the long options without a short form.
enum : int {
    kInput = 256,
    kIllegalOption,
    kNonIdenticalOption,
    kRestoreOption,
    kReplaceInvalid,
    kKeepNul,
    kString,
    kStats,
    kProgress,
    kModuleDir,
    kVerbose,
    kUsage,
};

inline constexpr const char kShortOptions[] = ":hVlo:f:t:csj:";
inline constexpr option kLongOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"usage", no_argument, nullptr, kUsage},
    {"version", no_argument, nullptr, 'V'},
    {"list", no_argument, nullptr, 'l'},
    {"output", required_argument, nullptr, 'o'},
    {"from-code", required_argument, nullptr, 'f'},
    {"to-code", required_argument, nullptr, 't'},
    {"silent", no_argument, nullptr, 's'},
    {"jobs", required_argument, nullptr, 'j'},
    {"verbose", no_argument, nullptr, kVerbose},
    {"input", required_argument, nullptr, kInput},
    {"illegal", required_argument, nullptr, kIllegalOption},
    {"non-identical", required_argument, nullptr, kNonIdenticalOption},
    {"restore", required_argument, nullptr, kRestoreOption},
    {"replace-invalid", no_argument, nullptr, kReplaceInvalid},
    {"keep-nul", no_argument, nullptr, kKeepNul},
    {"string", no_argument, nullptr, kString},
    {"stats", no_argument, nullptr, kStats},
    {"progress", no_argument, nullptr, kProgress},
    {"module-dir", required_argument, nullptr, kModuleDir},
    {nullptr, 0, nullptr, 0},
};

// How an option is named in messages: "--name" for a long one, "-c" else.
std::string option_name(int code, bool written_long);

// The message for an argument getopt_long refused: unknown, ambiguous, or a
// value given to an option that takes none.
std::string refused(std::string_view arg, int short_option);

}  // namespace icvconv
