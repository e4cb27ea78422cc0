/*
 * decode.c - a codec's decoding: a run over the input with the flags of the
 * errors mode, and where it meets a fault for a Python-level handler, the
 * fault given to the handler as a UnicodeDecodeError and the conversion
 * resumed where the handler says, each fault found by one run. What counts
 * as illegal, incomplete or unmapped is the module's and the host
 * library's; only the handler's side is done here.
 *
 * A fault the flags do not handle ends a run at its offset. A character
 * without a Unicode counterpart, which the module writes as U+FFFD with no
 * flags (nothing else writes it then), is the first the run counts, at the
 * offset the run reports; the output before it is the run's text up to its
 * first U+FFFD. After a fault runs take a window of the input that doubles
 * while no fault comes, so that input with many faults costs each fault a
 * short run, not a run over everything after it; windows short enough are
 * short runs.
 */
#include "python/src/extension.h"

#include <string.h>

#include "python/src/hex_forms.h"
#include "wuk-iconv/eucjp_text.h"

/* Longer than any character of either input: an incomplete tail is shorter. */
enum { TAIL_PROBE = 2 * ICV_PROCESS_CODE_BYTES };
/* The bytes of the first run after a fault given to a handler: faults often
 * come close together, and a run past the first costs what it converts. */
enum { FIRST_WINDOW = 256 };
/* The flags of the probe for a replaced tail: illegal input and unmapped
 * characters are dropped, so that only an incomplete tail can end the run. */
#define DISCARD_FLAGS (FLAG_ILLEGAL_DISCARD | FLAG_NON_IDENTICAL_DISCARD)

/* The reasons of the UnicodeDecodeError, by fault and input form. */
enum { ILLEGAL, INCOMPLETE, UNMAPPED, ILLEGAL_VALUE, INCOMPLETE_VALUE, REASONS };
static const ReasonName reason_names[REASONS] = {
    {"REASON_ILLEGAL", "illegal multibyte sequence"},
    {"REASON_INCOMPLETE", "incomplete multibyte sequence"},
    {"REASON_UNMAPPED", "character has no Unicode counterpart"},
    {"REASON_ILLEGAL_VALUE", "illegal process-code value"},
    {"REASON_INCOMPLETE_VALUE", "incomplete process-code value"},
};
static PyObject *reasons[REASONS];

int decode_init(PyObject *module) { return add_reasons(module, reason_names, reasons, REASONS); }

/* Bytes of one illegal piece of input: the front end hands invalid EUC-JP
 * text to the module's policy one byte at a time; process code is illegal a
 * whole value at a time. */
static size_t illegal_unit(int input) { return input == ICV_CONVERT_WCHAR ? ICV_PROCESS_CODE_BYTES : 1; }

/* Whether data[at..end) is an incomplete character at the end: bytes that
 * start a character they do not finish. */
static int incomplete_tail_at(const unsigned char *data, size_t at, size_t end, int input) {
    if (at >= end || end - at > TAIL_PROBE) return 0;
    if (input == ICV_CONVERT_WCHAR) return end - at < ICV_PROCESS_CODE_BYTES;
    eucjp_char c;
    return eucjp_next_char(data + at, end - at, &c) == EUCJP_NEED_MORE;
}

/* The end of the character at data[at..size), or 0 where none is whole. */
static size_t character_end(const unsigned char *data, size_t at, size_t size, int input) {
    if (input == ICV_CONVERT_WCHAR) return size - at >= ICV_PROCESS_CODE_BYTES ? at + ICV_PROCESS_CODE_BYTES : 0;
    eucjp_char c;
    const int length = eucjp_next_char(data + at, size - at, &c);
    return length > 0 ? at + (size_t)length : 0;
}

/* The text so far: a str with room to grow, of the widest kind of the
 * pieces put in it. Each piece is copied in as it comes and let go, so that
 * the memory of one is the next one's. */
typedef struct {
    PyObject *str;
    Py_ssize_t length;
    Py_ssize_t capacity;
    Py_UCS4 widest;
} Text;

/* One decoding with faults: the input as bytes (what the exceptions hold),
 * the mode and the text so far. */
typedef struct {
    const DecodeMode *mode;
    PyObject *bytes;
    const unsigned char *data;
    size_t size;
    Text text;
} Faults;

/* A run over data[position..end) with the flags given. */
static int window_run(const Faults *f, size_t position, size_t end, unsigned flags, RunResult *run) {
    if (flags == 0) {
        size_t covered;
        const int got = short_run(f->data + position, end - position, f->mode->input, run, &covered);
        if (got != 0) return got < 0 ? -1 : 0;
    }
    return stream_run(f->data + position, end - position, f->mode->input, flags, 1, -1, run);
}

/* Python's decoding error-handler protocol: the handler of the errors mode
 * gets the exception and returns the replacement and the position to resume
 * at (negative counts from the end). 0, or -1 with a Python exception set. */
static int call_handler(const Faults *f, size_t start, size_t end, int reason, PyObject **replacement,
                        size_t *position) {
    PyObject *handler = error_handler(f->mode->errors);
    if (!handler) return -1;
    PyObject *exc = PyObject_CallFunction(PyExc_UnicodeDecodeError, "OOnnO", f->mode->encoding, f->bytes,
                                          (Py_ssize_t)start, (Py_ssize_t)end, reasons[reason]);
    PyObject *result = exc ? PyObject_CallOneArg(handler, exc) : NULL;
    Py_XDECREF(exc);
    Py_DECREF(handler);
    if (!result) return -1;
    if (!PyTuple_Check(result) || PyTuple_GET_SIZE(result) != 2 || !PyUnicode_Check(PyTuple_GET_ITEM(result, 0)) ||
        !PyLong_Check(PyTuple_GET_ITEM(result, 1))) {
        Py_DECREF(result);
        PyErr_SetString(PyExc_TypeError, "decoding error handler must return (str, int) tuple");
        return -1;
    }
    Py_ssize_t at;
    if (handler_position(PyTuple_GET_ITEM(result, 1), (Py_ssize_t)f->size, &at) != 0) {
        Py_DECREF(result);
        return -1;
    }
    *replacement = PyTuple_GET_ITEM(result, 0);
    Py_INCREF(*replacement);
    Py_DECREF(result);
    *position = (size_t)at;
    return 0;
}

/* Appends the str piece; 0, or -1 with a Python exception set. A str's
 * kind is the narrowest that holds its characters, so the text's is the
 * widest of its pieces'. */
static int append_whole(Faults *f, PyObject *piece) {
    Text *t = &f->text;
    const Py_ssize_t length = PyUnicode_GET_LENGTH(piece);
    if (length == 0) return 0;
    const Py_UCS4 widest = PyUnicode_MAX_CHAR_VALUE(piece);
    if (length > PY_SSIZE_T_MAX / 2 - t->length) return PyErr_NoMemory(), -1;
    if (!t->str || widest > t->widest || t->length + length > t->capacity) {
        Py_ssize_t capacity = t->capacity < 256 ? 256 : t->capacity;
        while (capacity < t->length + length) capacity *= 2;
        if (t->str && widest <= t->widest) {
            /* The same kind: grown in place where the allocator can. */
            if (PyUnicode_Resize(&t->str, capacity) != 0) return -1;
        } else {
            PyObject *wider = PyUnicode_New(capacity, widest > t->widest ? widest : t->widest);
            if (!wider) return -1;
            if (t->length > 0 && PyUnicode_CopyCharacters(wider, 0, t->str, 0, t->length) < 0) {
                Py_DECREF(wider);
                return -1;
            }
            Py_XSETREF(t->str, wider);
            if (widest > t->widest) t->widest = widest;
        }
        t->capacity = capacity;
    }
    if (PyUnicode_CopyCharacters(t->str, t->length, piece, 0, length) < 0) return -1;
    t->length += length;
    return 0;
}

/* Appends a piece of text, stealing the reference; 0, or -1 on a failure. */
static int append(Faults *f, PyObject *piece) {
    if (!piece) return -1;
    const int result = append_whole(f, piece);
    Py_DECREF(piece);
    return result;
}

/* Appends text[0..length) (all of it when length is its length). */
static int append_prefix(Faults *f, PyObject *text, Py_ssize_t length) {
    if (length == PyUnicode_GET_LENGTH(text)) return append_whole(f, text);
    return append(f, PyUnicode_Substring(text, 0, length));
}

/* The text so far as a str, as "".join of the pieces makes it. */
static PyObject *joined(Faults *f) {
    Text *t = &f->text;
    if (!t->str) return PyUnicode_New(0, 0);
    PyObject *text = t->str;
    t->str = NULL;
    if (PyUnicode_Resize(&text, t->length) != 0) return NULL;
    return text;
}

PyObject *tail_forms(const unsigned char *bytes, size_t n) {
    PyObject *forms = PyUnicode_New((Py_ssize_t)(n * HEX_FORM_CHARS), 0x7F);
    if (forms) illegal_forms(bytes, n, (char *)PyUnicode_DATA(forms));
    return forms;
}

/* The decoding once the first run (with the mode's flags, over the first
 * `window` bytes of the input, or all of it when window is 0) met a fault
 * for a Python-level handler, or a replaced tail to keep (the input not the
 * last). Takes first->text. */
static PyObject *decode_faults(Faults *f, RunResult *first, size_t window, Py_ssize_t *consumed) {
    const DecodeMode *mode = f->mode;
    const int input = mode->input;
    const int wchar = input == ICV_CONVERT_WCHAR;
    const size_t size = f->size;
    size_t position = 0;
    RunResult run = *first;
    int have_run = 1;
    PyObject *result = NULL;
    for (;;) {
        const size_t end = window == 0 || size - position < window ? size : position + window;
        if (!have_run && window_run(f, position, end, mode->flags, &run) != 0) {
            run.text = NULL;
            goto done;
        }
        have_run = 0;
        const size_t fault_at = run.outcome == ICV_CONVERSION_ERROR ? position + run.report.error_offset : end;
        PyObject *replacement;
        if (mode->unmapped_is_fault && run.report.irreversible) {
            const size_t at = position + run.report.first_irreversible_offset;
            /* The end of the unmapped character: the shortest input from
             * there that the module converts whole, with a count. */
            const size_t after = character_end(f->data, at, at + TAIL_PROBE < size ? at + TAIL_PROBE : size, input);
            if (after == 0) {
                PyErr_SetString(PyExc_RuntimeError, "the module counted an unmapped character it does not show again");
                goto done;
            }
            if (call_handler(f, at, after, UNMAPPED, &replacement, &position) != 0) goto done;
            const Py_ssize_t cut =
                PyUnicode_FindChar(run.text, 0xFFFD, 0, PyUnicode_GET_LENGTH(run.text), 1);
            if (cut < 0) {
                if (cut == -1) PyErr_SetString(PyExc_ValueError, "substring not found");
                Py_DECREF(replacement);
                goto done;
            }
            if (append_prefix(f, run.text, cut) != 0) {
                Py_DECREF(replacement);
                goto done;
            }
            if (append(f, replacement) != 0) goto done;
            Py_CLEAR(run.text);
            window = FIRST_WINDOW;
            continue;
        }
        if ((mode->flags & FLAG_REPLACE_INVALID) && !mode->final && (run.report.incomplete_tails || wchar)) {
            /* The module replaced an incomplete tail: it is kept for the next
             * input instead, and its one replacement taken off the end. The
             * report counts a replaced tail of text only, so for process code
             * the module is asked again, told to drop illegal input, where it
             * stops at a tail. (The replace policy calls no handler, so this
             * run took the whole rest.) */
            RunResult probe;
            if (stream_run(f->data + position, size - position, input, DISCARD_FLAGS, 0, -1, &probe) != 0) goto done;
            if (probe.outcome == ICV_CONVERSION_ERROR) {
                const Py_ssize_t length = PyUnicode_GET_LENGTH(run.text);
                if (append_prefix(f, run.text, length > 0 ? length - 1 : 0) != 0) goto done;
                *consumed = (Py_ssize_t)(position + probe.report.error_offset);
                result = joined(f);
                goto done;
            }
        }
        if (append_prefix(f, run.text, PyUnicode_GET_LENGTH(run.text)) != 0) goto done;
        Py_CLEAR(run.text);
        if (run.outcome == ICV_CONVERTED) {
            if (end == size) {
                *consumed = (Py_ssize_t)size;
                result = joined(f);
                goto done;
            }
            position = end;
            window *= 2;
            continue;
        }
        if (incomplete_tail_at(f->data, fault_at, end, input)) {
            if (end < size) {
                /* Cut by the window, not by the input: the next run completes it. */
                position = fault_at;
                window *= 2;
                continue;
            }
            if (!mode->final) {
                *consumed = (Py_ssize_t)fault_at;
                result = joined(f);
                goto done;
            }
            if (mode->flags & FLAG_ILLEGAL_REPLACE_HEX) {
                /* Written as the illegal forms of its bytes, as illegal
                 * input is, so that restoring the text gives every byte. */
                if (append(f, tail_forms(f->data + fault_at, size - fault_at)) != 0) goto done;
                *consumed = (Py_ssize_t)size;
                result = joined(f);
                goto done;
            }
            if (call_handler(f, fault_at, size, wchar ? INCOMPLETE_VALUE : INCOMPLETE, &replacement, &position) != 0)
                goto done;
        } else {
            const size_t unit = illegal_unit(input);
            const size_t after = size - fault_at < unit ? size : fault_at + unit;
            if (call_handler(f, fault_at, after, wchar ? ILLEGAL_VALUE : ILLEGAL, &replacement, &position) != 0)
                goto done;
        }
        if (append(f, replacement) != 0) goto done;
        window = FIRST_WINDOW;
    }
done:
    Py_XDECREF(run.text);
    return result;
}

/* Whether a first run over all of the input under the mode's flags is the
 * decoding itself. */
static int run_is_result(const DecodeMode *mode, const RunResult *run, size_t size) {
    if (run->outcome != ICV_CONVERTED) return 0;
    if (mode->unmapped_is_fault && run->report.irreversible != 0) return 0;
    /* A replaced tail is kept for the next input instead. */
    if (!mode->final && (mode->flags & FLAG_REPLACE_INVALID) &&
        (run->report.incomplete_tails != 0 ||
         (mode->input == ICV_CONVERT_WCHAR && size % ICV_PROCESS_CODE_BYTES != 0)))
        return 0;
    return 1;
}

PyObject *decode(const DecodeMode *mode, PyObject *owner, const unsigned char *data, size_t size,
                 Py_ssize_t *consumed) {
    if (!mode->final && mode->input == ICV_CONVERT_EUCJP) {
        /* A form text cut by the end of the input is held for the next,
         * which completes it (the exceptions then hold the bytes decoded). */
        const size_t held = held_form_text(mode->flags, data, size);
        if (held > 0) {
            size -= held;
            owner = NULL;
        }
    }
    RunResult run;
    size_t covered;
    size_t window = 0; /* the first run took all of the input */
    int got = short_run(data, size, mode->input, &run, &covered);
    if (got < 0) return NULL;
    if (got && mode->input == ICV_CONVERT_EUCJP && escapes_form_texts(mode->flags, data, size)) {
        /* The short run has no flags: the stream run escapes the form texts. */
        Py_CLEAR(run.text);
        got = 0;
    }
    if (!got && mode->flags == 0 && size > SHORT_RUN_MAX) {
        /* A fault near the start of a long input is found by a short run
         * there, not by a run over all of it. */
        got = short_run(data, SHORT_RUN_MAX, mode->input, &run, &covered);
        if (got < 0) return NULL;
        if (got && (run.report.irreversible != 0 ||
                    (run.outcome == ICV_CONVERSION_ERROR &&
                     !incomplete_tail_at(data, run.report.error_offset, SHORT_RUN_MAX, mode->input)))) {
            window = SHORT_RUN_MAX;
            goto faults;
        }
        if (got) Py_CLEAR(run.text);
        got = 0;
    }
    if (got) {
        /* A run without flags is every mode's result where it meets no
         * fault (and the text holds no form text the mode escapes), and
         * where its only fault is an incomplete character at the end of an
         * input that is not the last (the character is kept for the next
         * input, whatever the mode). */
        if (run.outcome == ICV_CONVERTED && run.report.irreversible == 0) {
            *consumed = (Py_ssize_t)size;
            return run.text;
        }
        if (!mode->final && run.outcome == ICV_CONVERSION_ERROR && run.report.irreversible == 0 &&
            incomplete_tail_at(data, run.report.error_offset, size, mode->input)) {
            *consumed = (Py_ssize_t)run.report.error_offset;
            return run.text;
        }
        if (mode->flags != 0) {
            Py_CLEAR(run.text);
            got = 0;
        }
    }
    if (!got) {
        if (stream_run(data, size, mode->input, mode->flags, 1, -1, &run) != 0) return NULL;
        if (run_is_result(mode, &run, size)) {
            *consumed = (Py_ssize_t)size;
            return run.text;
        }
    }

faults:;
    Faults f = {mode, NULL, data, size, {NULL, 0, 0, 0}};
    /* The exceptions the handlers get hold bytes: made once, not per fault. */
    if (owner && PyBytes_Check(owner)) {
        Py_INCREF(owner);
        f.bytes = owner;
    } else {
        f.bytes = PyBytes_FromStringAndSize((const char *)data, (Py_ssize_t)size);
    }
    PyObject *text = NULL;
    if (f.bytes) {
        f.data = (const unsigned char *)PyBytes_AS_STRING(f.bytes);
        text = decode_faults(&f, &run, window, consumed);
    } else {
        Py_XDECREF(run.text);
    }
    Py_XDECREF(f.bytes);
    Py_XDECREF(f.text.str);
    return text;
}
