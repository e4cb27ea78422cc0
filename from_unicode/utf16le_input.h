// UTF-16LE input: its units, surrogates, and the form texts it may carry.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/restore_hex.h"

namespace wuk {

// Bytes of one UTF-16 unit, and of a surrogate pair.
inline constexpr size_t kUtf16UnitBytes = 2;
inline constexpr size_t kUtf16PairBytes = 4;

// A unit at any byte address, low byte first.
inline uint16_t read_utf16le(const unsigned char *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

inline constexpr bool is_high_surrogate(uint16_t u) { return (u & 0xFC00) == 0xD800; }
inline constexpr bool is_low_surrogate(uint16_t u) { return (u & 0xFC00) == 0xDC00; }

// Whether the six units from unit0 are a hex form's text, with either
// prefix: what __restore_hex_ucs restores. The caller sees to it that they
// lie within the input.
inline bool is_utf16le_form_text(const unsigned char *unit0) {
    return is_hex_form(read_form_units<kUtf16UnitBytes>(unit0, read_utf16le), {true, true});
}

}  // namespace wuk
