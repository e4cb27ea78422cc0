// The forms a run's output takes: the module's UTF-16LE units as it writes
// them, or those units as UTF-8, and the room a block of each needs.
#pragma once

#include <cstddef>

#include "icv_convert_types.h"

namespace icv_front {

// Bytes of one UTF-16 unit.
inline constexpr size_t kUtf16UnitBytes = 2;

// The most UTF-8 bytes one unit becomes: the module writes characters of
// the Basic Multilingual Plane only, one unit each, of 1, 2 or 3 bytes.
inline constexpr size_t kUtf8BytesPerUnit = 3;

// The room the UTF-8 of `utf16_bytes` bytes of units needs at most.
inline constexpr size_t utf8_room(size_t utf16_bytes) { return utf16_bytes / kUtf16UnitBytes * kUtf8BytesPerUnit; }

inline bool writes_utf8(const icv_convert_options &o) { return o.output == ICV_CONVERT_UTF8; }

}  // namespace icv_front
