// The module's one UTF-16 output path and its Unicode defaults. Private to
// the module unit.
#pragma once

#include <cstddef>
#include <cstdint>

#include "wuk-iconv/wuk_iconv.h"

inline constexpr uint32_t kReplacementCharacter = 0xFFFD;

// Writes one code point as UTF-16 in the descriptor's byte order, with a
// byte-order mark first when one is pending. Returns the bytes stored, or -1
// with errno E2BIG (room ran out; the bytes that fitted stay beyond *outbuf)
// or EILSEQ (above U+10FFFF; nothing stored).
int write_unicode(uint32_t code_point, unsigned char **outbuf, size_t *outbytesleft, icv_state *cd);

// Little-endian, no byte-order mark, U+FFFD as replacement character.
void _icv_reset_unicode(icv_state *cd);
