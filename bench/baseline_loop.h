// The practical limit of a table-driven converter: per character, read the
// 4-byte value, do one table lookup, store two bytes. No validation, no
// error handling, no cursor updates: only what every correct loop must do.
#pragma once

#include <cstddef>
#include <cstdint>

// Converts n valid process-code values (code set 2 only A1-DF) to UTF-16
// units.
void baseline_convert(const uint32_t *in, size_t n, uint16_t *out);
