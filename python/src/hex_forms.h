/*
 * hex_forms.h - the hex forms as the decoding meets them outside the
 * module: the form texts of EUC-JP text that a run under flags writing
 * forms escapes, and the forms of a tail cut by the end of the input.
 */
#ifndef WUK_PYTHON_HEX_FORMS_H
#define WUK_PYTHON_HEX_FORMS_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The characters of one byte's form. */
enum { HEX_FORM_CHARS = 6 };

/* Whether a run of EUC-JP text text[0..size) under `flags` writes some of
 * its letters as forms: the flags write forms and the text holds a whole
 * form text (whose first letter the run then writes as that letter's form). */
int escapes_form_texts(unsigned flags, const unsigned char *text, size_t size);

/* How many of the last bytes of EUC-JP text text[0..size) a decoding under
 * `flags` holds back when more input follows: the start of a form text,
 * which the run escapes only when it is given all of it (0 where the flags
 * write no forms). */
size_t held_form_text(unsigned flags, const unsigned char *text, size_t size);

/* The illegal forms of bytes[0..n) at out, HEX_FORM_CHARS a byte. */
void illegal_forms(const unsigned char *bytes, size_t n, char *out);

#ifdef __cplusplus
}
#endif

#endif /* WUK_PYTHON_HEX_FORMS_H */
