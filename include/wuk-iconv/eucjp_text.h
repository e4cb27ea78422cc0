/*
 * eucjp_text.h - splits EUC-JP text into characters, so that a host can
 * turn it into eucJP process code with a module's builder __get_eucwchar.
 * Installed as <wuk-iconv/eucjp_text.h>; part of libwuk_eucjp, which
 * libicv_host stands on.
 */
#ifndef EUCJP_TEXT_H
#define EUCJP_TEXT_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One EUC-JP character: its code set (0-3), its bytes without the
 * single-shift byte, and its length in the text (1-3). */
typedef struct eucjp_char {
    int code_set;
    uint8_t first;
    uint8_t second;
    size_t length;
} eucjp_char;

/* The results of eucjp_next_char besides a length. */
enum { EUCJP_NEED_MORE = 0, EUCJP_INVALID = -1 };

/* Reads the character at text[0..size) into *c (set only when a character
 * is returned); reads no byte at or past text + size, and keeps no state,
 * so it may be called from any thread. Returns its length (1-3), or
 * EUCJP_NEED_MORE when the bytes given end inside a character, or
 * EUCJP_INVALID when no character of EUC-JP starts here.
 *
 *   00-7F              code set 0
 *   80-8D, 90-9F       code set 0 as well: a lone C1 control byte, whose
 *                      process code is its 8-bit value (U+0080-U+009F)
 *   A1-FE A1-FE        code set 1 (JIS X 0208)
 *   8E A1-FE           code set 2 (JIS X 0201 katakana A1-DF; E0-FE unassigned)
 *   8F A1-FE A1-FE     code set 3 (JIS X 0212)
 * A0 and FF start no character. */
int eucjp_next_char(const unsigned char *text, size_t size, eucjp_char *c);

#ifdef __cplusplus
}
#endif

#endif /* EUCJP_TEXT_H */
