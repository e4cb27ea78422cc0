/*
 * held_tail.h - the tail of a stretch that the text after it completes: a
 * high surrogate waiting for its low half, and, where hex forms are
 * restored, the start of a form text (a form is restored only when one
 * call of the module is given all of it). The encoding cuts a str into
 * pieces before such a tail, and Encoder.encode(final=False) leaves it;
 * the decoding of a piece that is not the last holds the letters of such a
 * form text (held_form_text, hex_forms.h).
 */
#ifndef WUK_PYTHON_HELD_TAIL_H
#define WUK_PYTHON_HELD_TAIL_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The longest tail held: one unit short of a whole form. */
enum { HELD_TAIL_MAX = 5 };

/* How many of the last code points of last[0..n) to hold back (at most
 * HELD_TAIL_MAX); restoring is whether hex forms are restored. */
size_t held_tail(const uint32_t *last, size_t n, int restoring);

#ifdef __cplusplus
}
#endif

#endif /* WUK_PYTHON_HELD_TAIL_H */
