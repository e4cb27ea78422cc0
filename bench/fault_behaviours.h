// The error behaviours the faulty corpus is converted under. Each handles
// illegal values somehow: with flags 0 the first one would stop the run.
#pragma once

#include <cstdio>
#include <string>

#include "wuk_iconv.h"

struct FaultBehaviour {
    const char *name;
    int flags;
};

inline constexpr FaultBehaviour kFaultBehaviours[] = {
    {"discard", FLAG_ILLEGAL_DISCARD},
    {"replace-invalid", FLAG_REPLACE_INVALID},
    {"hex", FLAG_ILLEGAL_REPLACE_HEX},
    {"discard + NI discard", FLAG_ILLEGAL_DISCARD | FLAG_NON_IDENTICAL_DISCARD},
    {"hex + NI hex", FLAG_ILLEGAL_REPLACE_HEX | FLAG_NON_IDENTICAL_REPLACE_HEX},
    {"replace-invalid + NI translit", FLAG_REPLACE_INVALID | FLAG_NON_IDENTICAL_TRANSLITERATE},
};

// The peers' nearest behaviours: glibc's //IGNORE drops what it cannot
// convert, ICU's default callback substitutes.
inline constexpr const FaultBehaviour &kDiscardBehaviour = kFaultBehaviours[0];
inline constexpr const FaultBehaviour &kReplaceBehaviour = kFaultBehaviours[1];

// The table group of a behaviour: "faulty, hex 0x0200".
inline std::string fault_group(const FaultBehaviour &b) {
    char flags[16];
    std::snprintf(flags, sizeof flags, " 0x%04X", static_cast<unsigned>(b.flags));
    return std::string("faulty, ") + b.name + flags;
}
