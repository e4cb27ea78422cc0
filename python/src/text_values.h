/*
 * text_values.h - EUC-JP text to eucJP process code for the short runs, by
 * the host library's block decoder, and the way back from values to the
 * length of the text they came from.
 */
#ifndef WUK_PYTHON_TEXT_VALUES_H
#define WUK_PYTHON_TEXT_VALUES_H

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Whether the block decoder builds the values the module's builder `get`
 * builds: the decoder may be used for that module only then. */
int text_values_usable(wchar_t (*get)(int code_set, uint8_t first, uint8_t second));

/* Turns text[0..n) into at most `room` values at `values`, stopping at the
 * first byte that does not start a whole character; returns their number
 * and sets *consumed to the text bytes they take. */
size_t text_values(const unsigned char *text, size_t n, uint32_t *values, size_t room, size_t *consumed);

/* The length in the text of the characters of values[0..n). */
size_t text_length_of_values(const uint32_t *values, size_t n);

#ifdef __cplusplus
}
#endif

#endif /* WUK_PYTHON_TEXT_VALUES_H */
