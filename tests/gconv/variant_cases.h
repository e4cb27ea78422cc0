// The adapter's variants as the tests and the fuzzer name them, with the
// flags icvconv takes for the same behaviour, and what //IGNORE means in
// icvconv's terms (its -c).
#pragma once

#include <cstdint>

#include "wuk-iconv/wuk_iconv.h"

struct VariantCase {
    const char *suffix;
    uint32_t flags;     // icvconv's flags for the same behaviour
    bool utf16le_only;  // restored raw bytes have no place in other targets
};
inline constexpr VariantCase kVariantCases[] = {
    {"", 0, false},
    {"-REPLACE", FLAG_REPLACE_INVALID, false},
    {"-HEX", FLAG_ILLEGAL_REPLACE_HEX | FLAG_NON_IDENTICAL_REPLACE_HEX, false},
    {"-RESTORE", FLAG_ILLEGAL_RESTORE_HEX | FLAG_NON_IDENTICAL_RESTORE_HEX, true},
};

// icvconv -c: illegal input dropped, and unmapped cells unless the flags
// already say what to do with them (a U+FFFD for bad input counts as one).
inline constexpr uint32_t with_omit(uint32_t flags) {
    if ((flags & FLAG_MASK_ILLEGAL) == 0) flags |= FLAG_ILLEGAL_DISCARD;
    if ((flags & (FLAG_MASK_NON_IDENTICAL | uint32_t{FLAG_REPLACE_INVALID})) == 0) flags |= FLAG_NON_IDENTICAL_DISCARD;
    return flags;
}
