/*
 * sink.c - the output of a run: the module's UTF-16LE units stored straight
 * into a str of the narrowest kind that holds every unit so far: ASCII,
 * then Latin-1, then two bytes a character, widened (a new str, what is
 * written copied) at the first unit the kind cannot hold. So ASCII text
 * costs one byte a character and is never copied. The str is made for the
 * expected length and grown when more comes (hex forms write six units a
 * byte); it is cut to its length at the end. Making, widening and growing a
 * str needs the GIL: while a conversion runs without it (`released`), it is
 * taken back for those moments.
 */
#include "python/src/extension.h"

#include <errno.h>
#include <string.h>
#include <sys/mman.h>


static void sink_take_gil(Sink *s) {
    if (s->released) PyEval_RestoreThread(s->released);
}

static void sink_give_gil(Sink *s) {
    if (s->released) s->released = PyEval_SaveThread();
}

/* Asks for huge pages under the whole 2 MiB pages of a large output, so that
 * writing it takes a page fault per 2 MiB instead of one per 4 KiB (page
 * faults cost as much as the conversion itself for a large input). Only
 * advice: the kernel may refuse it. */
void advise_huge_pages(void *data, size_t size) {
    const uintptr_t huge = (uintptr_t)2 << 20;
    const uintptr_t first = ((uintptr_t)data + huge - 1) & ~(huge - 1);
    const uintptr_t last = ((uintptr_t)data + size) & ~(huge - 1);
    if (last > first) (void)madvise((void *)first, last - first, MADV_HUGEPAGE);
}

/* A str of `capacity` characters of the kind for units below `limit`. With the GIL. */
static PyObject *new_str(Py_ssize_t capacity, unsigned limit) {
    PyObject *str = PyUnicode_New(capacity, limit == 0x80 ? 0x7F : limit == 0x100 ? 0xFF : 0xFFFF);
    if (str) {
        const size_t bytes = (size_t)capacity * (limit == 0x10000 ? 2 : 1);
        if (bytes >= HUGE_PAGE_FROM) advise_huge_pages(PyUnicode_DATA(str), bytes);
    }
    return str;
}

unsigned sink_limit_for(unsigned bits) { return bits < 0x80 ? 0x80 : bits < 0x100 ? 0x100 : 0x10000; }

/* Moves what is written into a str that holds units below `limit`. */
static int sink_widen(Sink *s, unsigned limit) {
    sink_take_gil(s);
    /* What is written is given back first, so that the memory taken is
     * never the narrower str's capacity and the wider one's. */
    if (PyUnicode_Resize(&s->str, s->length) != 0) {
        sink_give_gil(s);
        return -1;
    }
    PyObject *wider = new_str(s->capacity, limit);
    if (wider) {
        const Py_UCS1 *from = PyUnicode_DATA(s->str);
        if (limit == 0x100) {
            memcpy(PyUnicode_DATA(wider), from, (size_t)s->length);
        } else {
            Py_UCS2 *to = PyUnicode_DATA(wider);
            for (Py_ssize_t i = 0; i < s->length; ++i) to[i] = from[i];
        }
        Py_SETREF(s->str, wider);
    }
    sink_give_gil(s);
    if (!wider) return -1;
    s->kind = PyUnicode_KIND(s->str);
    s->limit = limit;
    return 0;
}

/* Room for `more` characters after those written. */
static int sink_reserve(Sink *s, size_t more) {
    if ((size_t)(s->capacity - s->length) >= more) return 0;
    size_t capacity = (size_t)s->capacity < 4096 ? 4096 : (size_t)s->capacity;
    while (capacity - (size_t)s->length < more) {
        if (capacity > (size_t)PY_SSIZE_T_MAX / 4) return -1;
        capacity *= 2;
    }
    sink_take_gil(s);
    const int result = PyUnicode_Resize(&s->str, (Py_ssize_t)capacity);
    sink_give_gil(s);
    if (result != 0) return -1;
    s->capacity = (Py_ssize_t)capacity;
    return 0;
}

static inline unsigned unit_at(const unsigned char *p) { return (unsigned)p[0] | (unsigned)p[1] << 8; }

int sink_units(Sink *s, const unsigned char *p, size_t n) {
    enum { BLOCK = 64 };
    if (sink_reserve(s, n) != 0) return -1;
    size_t i = 0;
    while (i < n) {
        const size_t block = n - i < BLOCK ? n - i : BLOCK;
        const unsigned char *units = p + 2 * i;
        unsigned bits = 0;
        for (size_t k = 0; k < block; ++k) bits |= unit_at(units + 2 * k);
        if (bits >= s->limit) {
            /* Units up to the first the str cannot hold, then a wider str. */
            size_t k = 0;
            Py_UCS1 *to = (Py_UCS1 *)PyUnicode_DATA(s->str) + s->length;
            while (k < block && unit_at(units + 2 * k) < s->limit) to[k] = (Py_UCS1)units[2 * k], ++k;
            s->length += (Py_ssize_t)k;
            i += k;
            if (sink_widen(s, sink_limit_for(unit_at(units + 2 * k))) != 0) return -1;
            continue;
        }
        if (s->kind == PyUnicode_1BYTE_KIND) {
            Py_UCS1 *to = (Py_UCS1 *)PyUnicode_DATA(s->str) + s->length;
            for (size_t k = 0; k < block; ++k) to[k] = units[2 * k];
        } else {
            Py_UCS2 *to = (Py_UCS2 *)PyUnicode_DATA(s->str) + s->length;
            int surrogates = 0;
            for (size_t k = 0; k < block; ++k) {
                const unsigned u = unit_at(units + 2 * k);
                to[k] = (Py_UCS2)u;
                surrogates |= (u & 0xF800) == 0xD800;
            }
            s->surrogates |= surrogates;
        }
        s->length += (Py_ssize_t)block;
        i += block;
    }
    return 0;
}

int sink_bytes(Sink *s, const unsigned char *data, size_t size) {
    if (!s->keep || size == 0) return 0;
    if (s->half) {
        const unsigned char unit[2] = {s->half_byte, data[0]};
        if (sink_units(s, unit, 1) != 0) goto no_memory;
        s->half = 0;
        ++data;
        --size;
    }
    if (sink_units(s, data, size / 2) != 0) goto no_memory;
    if (size % 2) {
        s->half = 1;
        s->half_byte = data[size - 1];
    }
    return 0;
no_memory:
    errno = ENOMEM;
    return -1;
}

int sink_open(Sink *s, size_t capacity, unsigned limit) {
    if (capacity > (size_t)PY_SSIZE_T_MAX / 4) {
        PyErr_NoMemory();
        return -1;
    }
    s->str = new_str((Py_ssize_t)capacity, limit);
    if (!s->str) return -1;
    s->capacity = (Py_ssize_t)capacity;
    s->kind = PyUnicode_KIND(s->str);
    s->limit = limit;
    return 0;
}

PyObject *sink_finish(Sink *s) {
    PyObject *text;
    if (s->surrogates) {
        /* Pairs are joined by Python's UTF-16 decoder. */
        int byteorder = -1;
        text = PyUnicode_DecodeUTF16(PyUnicode_DATA(s->str), 2 * s->length, "strict", &byteorder);
        Py_CLEAR(s->str);
    } else {
        text = s->str;
        s->str = NULL;
        if (PyUnicode_Resize(&text, s->length) != 0) text = NULL;
    }
    return text;
}

void sink_release(Sink *s) { Py_CLEAR(s->str); }
