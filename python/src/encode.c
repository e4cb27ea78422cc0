/*
 * encode.c - a codec's encoding: the str's UTF-16LE units through the
 * reverse module of the codec's target, and each character the module stops
 * at (a lone surrogate, a character with no cell) given to the errors
 * handler as a UnicodeEncodeError, the conversion resumed where the handler
 * says. What has a cell, which cell, and what a hex form is are the
 * module's; only the str's units and the handler's side are done here.
 *
 * A str of two bytes a character is handed to the module as it lies (its
 * characters are UTF-16 units); one of one or four bytes a character is
 * widened into units a segment at a time, each segment cut before a tail
 * that the next one completes, as the end of an input that more input
 * follows is.
 */
#include "python/src/extension.h"

#include <errno.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <pthread.h>
#include <stdlib.h>
#include <string.h>

#include "python/src/held_tail.h"
#include "python/src/workers.h"

#if __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "a str's two-byte characters are handed to the module as UTF-16LE units"
#endif

icv_module encode_modules[ENCODE_TARGETS];

/* Code points widened into units at a time. */
enum { SEGMENT = 4096 };
/* The characters of the first stretch after a fault given to a handler:
 * faults often come close together. */
enum { FIRST_WINDOW = 256 };
/* Room given beyond the expected output, so that a short str needs no growth. */
enum { OUTPUT_SLACK = 16 };

enum { LONE_SURROGATE, NO_CELL, ENCODE_REASONS };
static const ReasonName reason_names[ENCODE_REASONS] = {
    {"REASON_LONE_SURROGATE", "lone surrogate"},
    {"REASON_NO_CELL", "character has no EUC-JP cell"},
};
static PyObject *reasons[ENCODE_REASONS];

int encode_init(PyObject *module) { return add_reasons(module, reason_names, reasons, ENCODE_REASONS); }

/* One encoding: the str, its descriptor (the module's initial one with the
 * codec's flags), and the bytes written so far. */
typedef struct {
    const EncodeMode *mode;
    const icv_module *module;
    PyObject *str;
    int kind;
    const void *data;
    Py_ssize_t length;
    icv_state cd;
    PyObject *out;
    size_t used;
    size_t capacity;
    PyThreadState *released; /* the GIL while a piece is converted on this thread */
} Run;

static int is_high_surrogate(Py_UCS4 c) { return c >= 0xD800 && c <= 0xDBFF; }
static int is_low_surrogate(Py_UCS4 c) { return c >= 0xDC00 && c <= 0xDFFF; }

/* The expected output of n characters of the str's kind. */
static size_t expected_output(int target, int kind, Py_ssize_t n) {
    const size_t per = target == ENCODE_WCHAR ? ICV_PROCESS_CODE_BYTES : kind == PyUnicode_1BYTE_KIND ? 1 : 2;
    return per * (size_t)n + OUTPUT_SLACK;
}

/* A capacity of at least `need` bytes, doubled from `capacity`; 0 when too large. */
static size_t grown(size_t capacity, size_t need) {
    if (capacity < 256) capacity = 256;
    while (capacity < need) {
        if (capacity > (size_t)PY_SSIZE_T_MAX / 2) return 0;
        capacity *= 2;
    }
    return capacity;
}

/* Room for `more` bytes after those written; 0, or -1 with a Python
 * exception set. With the GIL. */
static int reserve(Run *r, size_t more) {
    if (r->capacity - r->used >= more) return 0;
    const size_t capacity = grown(r->capacity, r->used + more);
    if (capacity == 0) return PyErr_NoMemory(), -1;
    if (_PyBytes_Resize(&r->out, (Py_ssize_t)capacity) != 0) return -1;
    r->capacity = capacity;
    return 0;
}

static int append(Run *r, const char *bytes, size_t n) {
    if (reserve(r, n) != 0) return -1;
    memcpy(PyBytes_AS_STRING(r->out) + r->used, bytes, n);
    r->used += n;
    return 0;
}

/* How many code points before `end` are held back: the tail of
 * str[0..end) that more input may complete. */
static Py_ssize_t held_before(const Run *r, Py_ssize_t end) {
    uint32_t last[HELD_TAIL_MAX];
    const Py_ssize_t n = end < HELD_TAIL_MAX ? end : HELD_TAIL_MAX;
    for (Py_ssize_t i = 0; i < n; ++i) last[i] = PyUnicode_READ(r->kind, r->data, end - n + i);
    return (Py_ssize_t)held_tail(last, (size_t)n, r->mode->restore);
}

/* The units of str[from..to) at `units` (two for a character above
 * U+FFFF); returns their number. */
static size_t widen(const Run *r, Py_ssize_t from, Py_ssize_t to, uint16_t *units) {
    size_t n = 0;
    if (r->kind == PyUnicode_1BYTE_KIND) {
        const Py_UCS1 *p = (const Py_UCS1 *)r->data;
        for (Py_ssize_t i = from; i < to; ++i) units[n++] = p[i];
        return n;
    }
    const Py_UCS4 *p = (const Py_UCS4 *)r->data;
    for (Py_ssize_t i = from; i < to; ++i) {
        const Py_UCS4 c = p[i];
        if (c > 0xFFFF) {
            units[n++] = (uint16_t)(0xD800 + ((c - 0x10000) >> 10));
            units[n++] = (uint16_t)(0xDC00 + (c & 0x3FF));
        } else {
            units[n++] = (uint16_t)c;
        }
    }
    return n;
}

/* The str index of the character `taken` units after str[from] (the module
 * stops between characters). */
static Py_ssize_t index_after(const Run *r, Py_ssize_t from, size_t taken) {
    if (r->kind != PyUnicode_4BYTE_KIND) return from + (Py_ssize_t)taken;
    Py_ssize_t i = from;
    for (size_t u = 0; u < taken; ++i) u += PyUnicode_READ(r->kind, r->data, i) > 0xFFFF ? 2 : 1;
    return i;
}

/* A stretch str[from..to) converted without the GIL, up to the first
 * character the module stops at, into a buffer: the run's bytes (on the
 * calling thread) or one of the piece's own (on a worker). */
typedef struct Piece {
    const Run *run;
    Py_ssize_t from, to;
    char *out;
    size_t used, capacity;
    int own;            /* out is the piece's own (malloc), else the run's bytes after run->used */
    Py_ssize_t stopped; /* where it stopped: `to` when it took all */
    int stop;           /* 0, or the errno of the stop: EILSEQ, EINVAL, ENOMEM */
} Piece;

/* More room for a piece; 0, or -1 when there is no memory. */
static int piece_grow(Piece *p) {
    const size_t capacity = grown(p->capacity, p->capacity + 64);
    if (capacity == 0) return -1;
    if (p->own) {
        char *more = realloc(p->out, capacity);
        if (!more) return -1;
        p->out = more;
        p->capacity = capacity;
        return 0;
    }
    Run *r = (Run *)(uintptr_t)p->run;
    if (r->released) PyEval_RestoreThread(r->released);
    r->used += p->used;
    const int result = reserve(r, capacity);
    if (result != 0) PyErr_Clear();
    r->used -= p->used;
    if (r->released) r->released = PyEval_SaveThread();
    if (result != 0) return -1;
    p->out = PyBytes_AS_STRING(r->out) + r->used;
    p->capacity = r->capacity - r->used;
    return 0;
}

/* Ends the piece at the character `taken` units after str[from]. */
static void *piece_stops(Piece *p, Py_ssize_t from, size_t taken, int stop) {
    p->stop = stop;
    p->stopped = index_after(p->run, from, taken);
    return NULL;
}

/* Copies the ASCII units at the start of units[0..n) as bytes to `out`,
 * adding their number to *used; returns it. */
static size_t narrow_ascii(const uint16_t *units, size_t n, char *out, size_t *used) {
    enum { BLOCK = 16 };
    size_t i = 0;
#if defined(__SSE2__)
    /* Sixteen units at a time (SSE2 is every x86-64's), all sixteen stored:
     * the bytes past the ASCII ones lie within the room and are written
     * over next. */
    const __m128i high = _mm_set1_epi16((short)0xFF80);
    const __m128i zero = _mm_setzero_si128();
    while (n - i >= BLOCK) {
        const __m128i a = _mm_loadu_si128((const __m128i *)(const void *)(units + i));
        const __m128i b = _mm_loadu_si128((const __m128i *)(const void *)(units + i + 8));
        const __m128i ascii_a = _mm_cmpeq_epi16(_mm_and_si128(a, high), zero);
        const __m128i ascii_b = _mm_cmpeq_epi16(_mm_and_si128(b, high), zero);
        const unsigned ascii = (unsigned)_mm_movemask_epi8(_mm_packs_epi16(ascii_a, ascii_b));
        _mm_storeu_si128((__m128i *)(void *)(out + i), _mm_packus_epi16(a, b));
        if (ascii != 0xFFFF) {
            i += (size_t)__builtin_ctz(~ascii);
            *used += i;
            return i;
        }
        i += BLOCK;
    }
#else
    while (n - i >= BLOCK) {
        unsigned bits = 0;
        for (size_t k = 0; k < BLOCK; ++k) bits |= units[i + k];
        if (bits >= 0x80) break;
        for (size_t k = 0; k < BLOCK; ++k) out[i + k] = (char)units[i + k];
        i += BLOCK;
    }
#endif
    while (i < n && units[i] < 0x80) {
        out[i] = (char)units[i];
        ++i;
    }
    *used += i;
    return i;
}

/* The units at the start of units[0..n) that are not ASCII. */
static size_t other_run(const uint16_t *units, size_t n) {
    size_t i = 0;
    while (i < n && units[i] >= 0x80) ++i;
    return i;
}

/* Converts the piece; a worker's start routine. */
static void *convert_piece(void *arg) {
    Piece *p = arg;
    const Run *r = p->run;
    /* ASCII without the module: in the text, where no form is restored
     * (every unit of a form is ASCII). */
    const int ascii = !r->mode->plain && r->mode->target == ENCODE_TEXT && !r->mode->restore;
    icv_state cd = r->cd;
    uint16_t buffer[2 * SEGMENT];
    Py_ssize_t pos = p->from;
    p->stop = 0;
    if (p->own) {
        p->capacity = expected_output(r->mode->target, r->kind, p->to - p->from);
        p->out = malloc(p->capacity);
        if (p->out && p->capacity >= HUGE_PAGE_FROM) advise_huge_pages(p->out, p->capacity);
        if (!p->out) {
            p->stop = ENOMEM;
            p->stopped = pos;
            return NULL;
        }
    }
    while (pos < p->to) {
        const uint16_t *units;
        size_t count;
        Py_ssize_t segment_end = p->to;
        if (r->kind == PyUnicode_2BYTE_KIND) {
            units = (const uint16_t *)r->data + pos;
            count = (size_t)(p->to - pos);
        } else {
            if (p->to - pos > SEGMENT) segment_end = pos + SEGMENT - held_before(r, pos + SEGMENT);
            count = widen(r, pos, segment_end, buffer);
            units = buffer;
        }
        size_t done = 0;
        while (done < count) {
            if (ascii) {
                /* ASCII is its own cell in the text: copied up to the next other unit. */
                while (p->capacity - p->used < count - done)
                    if (piece_grow(p) != 0) return piece_stops(p, pos, done, ENOMEM);
                done += narrow_ascii(units + done, count - done, p->out + p->used, &p->used);
                if (done == count) break;
            }
            /* The module takes the rest, or with the ASCII path the units up to the next ASCII one. */
            const size_t until = ascii ? done + 1 + other_run(units + done + 1, count - done - 1) : count;
            char *in = (char *)(uintptr_t)(units + done);
            size_t in_left = 2 * (until - done);
            int error;
            for (;;) {
                char *out = p->out + p->used;
                size_t out_left = p->capacity - p->used;
                const size_t result = r->module->iconv(&cd, &in, &in_left, &out, &out_left);
                error = result == ICV_FAILED ? errno : 0;
                p->used = p->capacity - out_left;
                if (error != E2BIG) break;
                if (piece_grow(p) != 0) {
                    error = ENOMEM;
                    break;
                }
            }
            done = until - in_left / 2;
            /* EINVAL: a high surrogate that ends what the module was given. */
            if (error != 0) return piece_stops(p, pos, done, error == EILSEQ || error == EINVAL ? error : ENOMEM);
        }
        pos = segment_end;
    }
    p->stopped = p->to;
    return NULL;
}

/* A piece's output copied to its place in the whole. */
typedef struct {
    char *to;
    const Piece *piece;
} Copy;

static void *copy_piece(void *arg) {
    const Copy *c = arg;
    memcpy(c->to, c->piece->out, c->piece->used);
    return NULL;
}

/* Copies the output of pieces[0..n) one after the other to `to`, a worker
 * a piece (the copy costs about as much as a piece's conversion when one
 * thread makes it, and the pages of the whole are first touched there). */
static void copy_pieces(char *to, const Piece *pieces, unsigned n) {
    Copy copies[ICV_CONVERT_JOBS_MAX];
    pthread_t threads[ICV_CONVERT_JOBS_MAX];
    int started[ICV_CONVERT_JOBS_MAX];
    for (unsigned k = 0; k < n; ++k) {
        copies[k].to = to;
        copies[k].piece = &pieces[k];
        to += pieces[k].used;
    }
    Py_BEGIN_ALLOW_THREADS
    for (unsigned k = 1; k < n; ++k) started[k] = pthread_create(&threads[k], NULL, copy_piece, &copies[k]) == 0;
    copy_piece(&copies[0]);
    for (unsigned k = 1; k < n; ++k) {
        if (started[k]) pthread_join(threads[k], NULL);
        else copy_piece(&copies[k]);
    }
    Py_END_ALLOW_THREADS
}

/* Converts str[from..to) on `jobs` workers (the calling thread one of
 * them), each piece cut before a tail that the next completes, and appends
 * the output up to the first stop. Returns where that is (`to` when all
 * was taken) with *stop its errno, or -1 with a Python exception set. */
static Py_ssize_t convert_stretch(Run *r, Py_ssize_t from, Py_ssize_t to, unsigned jobs, int *stop) {
    Piece pieces[ICV_CONVERT_JOBS_MAX];
    pthread_t threads[ICV_CONVERT_JOBS_MAX];
    int started[ICV_CONVERT_JOBS_MAX];
    if (jobs > ICV_CONVERT_JOBS_MAX) jobs = ICV_CONVERT_JOBS_MAX;
    if ((Py_ssize_t)jobs > to - from) jobs = (unsigned)(to - from);
    if (jobs < 1) jobs = 1;
    unsigned n = 0;
    Py_ssize_t cut = from;
    for (unsigned k = 0; k < jobs; ++k) {
        Py_ssize_t next = k + 1 == jobs ? to : from + (Py_ssize_t)((double)(to - from) * (k + 1) / jobs);
        if (next < to) next -= held_before(r, next);
        if (next <= cut) continue;
        memset(&pieces[n], 0, sizeof pieces[n]);
        pieces[n].run = r;
        pieces[n].from = cut;
        pieces[n].to = next;
        pieces[n].own = n > 0;
        ++n;
        cut = next;
    }
    /* The first piece writes into the run's bytes in place. */
    if (reserve(r, expected_output(r->mode->target, r->kind, pieces[0].to - pieces[0].from)) != 0) return -1;
    pieces[0].out = PyBytes_AS_STRING(r->out) + r->used;
    pieces[0].capacity = r->capacity - r->used;
    const int release = to - from >= RELEASE_GIL_FROM || n > 1;
    if (release) r->released = PyEval_SaveThread();
    for (unsigned k = 1; k < n; ++k) started[k] = pthread_create(&threads[k], NULL, convert_piece, &pieces[k]) == 0;
    for (unsigned k = 1; k < n; ++k)
        if (!started[k]) convert_piece(&pieces[k]);
    convert_piece(&pieces[0]);
    for (unsigned k = 1; k < n; ++k)
        if (started[k]) pthread_join(threads[k], NULL);
    if (release) {
        PyEval_RestoreThread(r->released);
        r->released = NULL;
    }

    r->used += pieces[0].used;
    /* The pieces up to the first that stopped, the first in place already. */
    Py_ssize_t stopped = to;
    *stop = 0;
    unsigned taken = n;
    for (unsigned k = 0; k < n; ++k) {
        if (pieces[k].stop) {
            *stop = pieces[k].stop;
            stopped = pieces[k].stopped;
            taken = k + 1;
            break;
        }
    }
    int result = 0;
    if (*stop == ENOMEM) {
        PyErr_NoMemory();
        result = -1;
    } else if (taken > 1) {
        size_t total = 0;
        for (unsigned k = 1; k < taken; ++k) total += pieces[k].used;
        result = reserve(r, total);
        if (result == 0) copy_pieces(PyBytes_AS_STRING(r->out) + r->used, pieces + 1, taken - 1);
        r->used += total;
    }
    for (unsigned k = 1; k < n; ++k) free(pieces[k].out);
    return result == 0 ? stopped : -1;
}

/* The exception of the fault str[start..end). */
static PyObject *fault_exception(const Run *r, Py_ssize_t start, Py_ssize_t end, int reason) {
    return PyObject_CallFunction(PyExc_UnicodeEncodeError, "OOnnO", r->mode->encoding, r->str, start, end,
                                 reasons[reason]);
}

static void raise_fault(const Run *r, Py_ssize_t start, Py_ssize_t end, int reason) {
    PyObject *exc = fault_exception(r, start, end, reason);
    if (exc) {
        PyErr_SetObject(PyExc_UnicodeEncodeError, exc);
        Py_DECREF(exc);
    }
}

/* Writes the replacement a handler gave: bytes as they are (whole values
 * for process code), a str encoded by the codec, strictly. */
static int write_replacement(Run *r, PyObject *replacement, Py_ssize_t start, Py_ssize_t end, int reason) {
    if (PyBytes_Check(replacement)) {
        const size_t n = (size_t)PyBytes_GET_SIZE(replacement);
        if (r->mode->target == ENCODE_WCHAR && n % ICV_PROCESS_CODE_BYTES != 0) {
            raise_fault(r, start, end, reason);
            return -1;
        }
        return append(r, PyBytes_AS_STRING(replacement), n);
    }
    EncodeMode strict = *r->mode;
    strict.errors = NULL;
    strict.final = 1;
    Py_ssize_t consumed;
    PyObject *bytes = encode(&strict, replacement, &consumed);
    if (!bytes) return -1;
    const int result = append(r, PyBytes_AS_STRING(bytes), (size_t)PyBytes_GET_SIZE(bytes));
    Py_DECREF(bytes);
    return result;
}

/* Python's encoding error-handler protocol for the fault str[start..end):
 * the handler's replacement written and *resume set to where it says
 * (negative counts from the end). "strict", "ignore" and "replace" are
 * Python's own handlers, done here without the call. */
static int handle_fault(Run *r, Py_ssize_t start, Py_ssize_t end, int reason, Py_ssize_t *resume) {
    PyObject *errors = r->mode->errors;
    if (!errors || PyUnicode_CompareWithASCIIString(errors, "strict") == 0) {
        raise_fault(r, start, end, reason);
        return -1;
    }
    if (PyUnicode_CompareWithASCIIString(errors, "ignore") == 0) {
        *resume = end;
        return 0;
    }
    if (PyUnicode_CompareWithASCIIString(errors, "replace") == 0) {
        PyObject *marks = PyUnicode_New(end - start, '?');
        if (!marks) return -1;
        memset(PyUnicode_DATA(marks), '?', (size_t)(end - start));
        const int result = write_replacement(r, marks, start, end, reason);
        Py_DECREF(marks);
        *resume = end;
        return result;
    }
    PyObject *handler = error_handler(errors);
    if (!handler) return -1;
    PyObject *exc = fault_exception(r, start, end, reason);
    PyObject *result = exc ? PyObject_CallOneArg(handler, exc) : NULL;
    Py_XDECREF(exc);
    Py_DECREF(handler);
    if (!result) return -1;
    if (!PyTuple_Check(result) || PyTuple_GET_SIZE(result) != 2 ||
        !(PyUnicode_Check(PyTuple_GET_ITEM(result, 0)) || PyBytes_Check(PyTuple_GET_ITEM(result, 0))) ||
        !PyLong_Check(PyTuple_GET_ITEM(result, 1))) {
        Py_DECREF(result);
        PyErr_SetString(PyExc_TypeError, "encoding error handler must return (str/bytes, int) tuple");
        return -1;
    }
    Py_ssize_t at;
    if (handler_position(PyTuple_GET_ITEM(result, 1), r->length, &at) != 0) {
        Py_DECREF(result);
        return -1;
    }
    const int written = write_replacement(r, PyTuple_GET_ITEM(result, 0), start, end, reason);
    Py_DECREF(result);
    *resume = at;
    return written;
}

/* The fault at str[at], where the module stopped: a surrogate pair it
 * joined and has no cell for, a lone surrogate, or a character without a
 * cell. */
static Py_ssize_t fault_end(const Run *r, Py_ssize_t at, int *reason) {
    const Py_UCS4 c = PyUnicode_READ(r->kind, r->data, at);
    *reason = NO_CELL;
    if (is_high_surrogate(c) && at + 1 < r->length && is_low_surrogate(PyUnicode_READ(r->kind, r->data, at + 1)))
        return at + 2;
    if (is_high_surrogate(c) || is_low_surrogate(c)) *reason = LONE_SURROGATE;
    return at + 1;
}

PyObject *encode(const EncodeMode *mode, PyObject *str, Py_ssize_t *consumed) {
    Run r;
    memset(&r, 0, sizeof r);
    r.mode = mode;
    r.module = &encode_modules[mode->target];
    r.str = str;
    r.kind = PyUnicode_KIND(str);
    r.data = PyUnicode_DATA(str);
    r.length = PyUnicode_GET_LENGTH(str);
    r.cd = r.module->initial;
    int flags = mode->restore ? FLAG_ILLEGAL_RESTORE_HEX | FLAG_NON_IDENTICAL_RESTORE_HEX : 0;
    r.module->iconvctl(&r.cd, CTL_SET_BEHAVIOR, &flags);
    if ((size_t)r.length > (size_t)PY_SSIZE_T_MAX / 8) return PyErr_NoMemory();
    r.capacity = expected_output(mode->target, r.kind, r.length);
    r.out = PyBytes_FromStringAndSize(NULL, (Py_ssize_t)r.capacity);
    if (!r.out) return NULL;
    if (r.capacity >= HUGE_PAGE_FROM) advise_huge_pages(PyBytes_AS_STRING(r.out), r.capacity);

    /* What this call converts: all of the str, or when more follows all but
     * the tail that more may complete. */
    const Py_ssize_t end = mode->final ? r.length : r.length - held_before(&r, r.length);
    Py_ssize_t pos = 0;
    /* The first stretch takes all; after a fault given to a handler the
     * stretches take a window that doubles while no fault comes, so that
     * input with many faults costs each fault a short stretch, not one
     * over everything after it. */
    Py_ssize_t window = 0;
    while (pos < end) {
        Py_ssize_t stretch_end = end;
        if (window > 0 && end - pos > window) stretch_end = pos + window - held_before(&r, pos + window);
        const unsigned jobs = mode->jobs > 0 ? (unsigned)mode->jobs
                              : stretch_end - pos >= PARALLEL_FROM ? encode_workers()
                                                                   : 1;
        int stop;
        const Py_ssize_t at = convert_stretch(&r, pos, stretch_end, jobs, &stop);
        if (at < 0) goto failed;
        pos = at;
        if (!stop) {
            if (window > 0 && window <= PY_SSIZE_T_MAX / 2) window *= 2;
            continue;
        }
        int reason;
        const Py_ssize_t after = fault_end(&r, at, &reason);
        if (handle_fault(&r, at, after, reason, &pos) != 0) goto failed;
        window = FIRST_WINDOW;
    }
    *consumed = pos > end ? pos : end;
    if (_PyBytes_Resize(&r.out, (Py_ssize_t)r.used) != 0) return NULL;
    return r.out;
failed:
    Py_XDECREF(r.out);
    return NULL;
}
