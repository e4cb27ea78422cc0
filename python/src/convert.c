/*
 * convert.c - the extension module wuk_iconv._convert: one stretch of a
 * bytes-like object through the loaded conversion module, by the host
 * library's icv_convert_stream, to a str.
 *
 * The rules of the conversion (what is illegal, incomplete or unmapped, how
 * each policy writes) are the module's and the host library's; this file
 * only moves bytes in and UTF-16LE out. Each call opens its own descriptor
 * (icv_convert_stream does), so threads convert at once; the GIL is released
 * around the conversion of anything but a short input.
 */
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <errno.h>
#include <string.h>
#include <sys/mman.h>

#include "icv_convert.h"
#include "icv_host.h"

/* Shorter inputs keep the GIL: releasing it costs more than they take. */
enum { RELEASE_GIL_FROM = 16 * 1024 };
/* Inputs from this size are converted on every CPU. */
enum { PARALLEL_FROM = 1024 * 1024 };
/* The front end's buffers are sized to the input, up to blocks of 16 KiB of
 * text on the calling thread (the workers of a large input take the
 * defaults): all three then stay under malloc's mmap threshold, so that a
 * text wrapper's call after call reuses the same memory instead of mapping,
 * faulting in and unmapping 450 KiB each time. */
enum { TEXT_BLOCK_MAX = 16 * 1024, OUTPUT_BLOCK_MIN = 4096 };
/* Outputs from this size are laid on huge pages where the kernel allows. */
enum { HUGE_PAGE_FROM = 8 << 20 };

/* The module, loaded once by load() and kept for the life of the process
 * (descriptors of other threads may still be open when the interpreter
 * ends, so it is never unloaded). */
static icv_module loaded_module;
static int module_loaded;
static PyThread_type_lock load_lock;

typedef struct {
    const unsigned char *data;
    size_t size;
    size_t pos;
} Source;

/* The output: UTF-16LE units written straight into a str of two-byte
 * characters made for the expected length, or, once more comes (hex forms
 * write six units a byte), into a buffer that grows. `bits` is the OR of
 * every unit, which tells the str's kind (all below 0x80, 0x100, or not);
 * `surrogates` whether any unit is a surrogate. */
typedef struct {
    PyObject *str;       /* the str written into, while it has room */
    unsigned char *data; /* its characters, or the grown buffer */
    size_t used;         /* bytes */
    size_t capacity;     /* bytes */
    int grown;           /* 1: data is a malloc'd buffer */
    int keep;            /* 0: the output is counted, not kept */
    unsigned bits;
    int surrogates;
} Sink;

/* The context of the read and write callbacks. */
typedef struct {
    Source source;
    Sink sink;
} Stream;

static ssize_t source_read(void *context, unsigned char *buffer, size_t size) {
    Source *s = &((Stream *)context)->source;
    size_t n = s->size - s->pos;
    if (n > size) n = size;
    memcpy(buffer, s->data + s->pos, n);
    s->pos += n;
    return (ssize_t)n;
}

static ssize_t source_read_at(void *context, uint64_t offset, unsigned char *buffer, size_t size) {
    Source *s = &((Stream *)context)->source;
    if (offset >= s->size) return 0;
    size_t n = s->size - (size_t)offset;
    if (n > size) n = size;
    memcpy(buffer, s->data + offset, n);
    return (ssize_t)n;
}

static int sink_grow(Sink *s, size_t size) {
    size_t capacity = s->capacity < 4096 ? 4096 : s->capacity;
    while (capacity - s->used < size) {
        if (capacity > ((size_t)PY_SSIZE_T_MAX) / 2) return -1;
        capacity *= 2;
    }
    unsigned char *grown = s->grown ? realloc(s->data, capacity) : malloc(capacity);
    if (!grown) return -1;
    /* Leaving the str: what it holds moves to the buffer; the str itself is
     * released once the GIL is held again. */
    if (!s->grown && s->used) memcpy(grown, s->data, s->used);
    s->data = grown;
    s->capacity = capacity;
    s->grown = 1;
    return 0;
}

static int sink_write(void *context, const unsigned char *data, size_t size) {
    Sink *s = &((Stream *)context)->sink;
    if (s->keep) {
        if (size > s->capacity - s->used && sink_grow(s, size) != 0) {
            errno = ENOMEM;
            return -1;
        }
        memcpy(s->data + s->used, data, size);
        /* The units are read from the copy, which is aligned. */
        const uint16_t *units = (const uint16_t *)(s->data + s->used);
        unsigned bits = 0;
        int surrogates = 0;
        for (size_t i = 0; i < size / 2; ++i) {
            bits |= units[i];
            surrogates |= (units[i] & 0xF800) == 0xD800;
        }
        s->bits |= bits;
        s->surrogates |= surrogates;
    }
    s->used += size;
    return 0;
}

/* Asks for huge pages under the whole 2 MiB pages of a large output, so that
 * writing it takes a page fault per 2 MiB instead of one per 4 KiB (page
 * faults cost as much as the conversion itself for a large input). Only
 * advice: the kernel may refuse it. */
static void advise_huge_pages(void *data, size_t size) {
    const uintptr_t huge = (uintptr_t)2 << 20;
    const uintptr_t first = ((uintptr_t)data + huge - 1) & ~(huge - 1);
    const uintptr_t last = ((uintptr_t)data + size) & ~(huge - 1);
    if (last > first) (void)madvise((void *)first, last - first, MADV_HUGEPAGE);
}

/* Prepares the output for an input of size bytes: a str of as many units as
 * ordinary input gives (one a byte of text, one a value of process code). */
static int sink_open(Sink *s, int input, size_t size) {
    const size_t units = input == ICV_CONVERT_WCHAR ? size / ICV_PROCESS_CODE_BYTES + 1 : size + 1;
    if (units > (size_t)PY_SSIZE_T_MAX / 2) {
        PyErr_NoMemory();
        return -1;
    }
    s->str = PyUnicode_New((Py_ssize_t)units, 0xFFFF);
    if (!s->str) return -1;
    s->data = PyUnicode_DATA(s->str);
    s->capacity = units * 2;
    if (s->capacity >= HUGE_PAGE_FROM) advise_huge_pages(s->data, s->capacity);
    return 0;
}

/* The str of what was written; releases the sink. */
static PyObject *sink_finish(Sink *s) {
    const Py_ssize_t n = (Py_ssize_t)(s->used / 2);
    PyObject *text;
    if (s->surrogates) {
        /* Pairs are joined by Python's UTF-16 decoder. */
        int byteorder = -1;
        text = PyUnicode_DecodeUTF16((const char *)s->data, (Py_ssize_t)s->used, "strict", &byteorder);
    } else if (s->grown || s->bits < 0x100) {
        /* Python's str keeps the narrowest kind, which this finds. */
        text = PyUnicode_FromKindAndData(PyUnicode_2BYTE_KIND, s->data, n);
    } else {
        text = s->str;
        s->str = NULL;
        if (PyUnicode_Resize(&text, n) != 0) text = NULL;
    }
    Py_CLEAR(s->str);
    if (s->grown) free(s->data);
    s->data = NULL;
    return text;
}

static void sink_release(Sink *s) {
    Py_CLEAR(s->str);
    if (s->grown) free(s->data);
    s->data = NULL;
}

PyDoc_STRVAR(load_doc,
             "load(directory=None) -> str\n\n"
             "Loads the module wchar_t-eucJP_TO_UTF-16LE.so once for the process, from\n"
             "directory, or when it is None from the host library's search directories\n"
             "($WUK_ICONV_MODULE_DIR, then the installed module directory). Returns the\n"
             "path loaded; later calls return it without loading again. Raises OSError\n"
             "with the host library's message when no module can be loaded.");

static PyObject *load(PyObject *self, PyObject *args) {
    (void)self;
    const char *dir = NULL;
    if (!PyArg_ParseTuple(args, "|z:load", &dir)) return NULL;
    char error[ICV_HOST_ERROR_MAX];
    int result = 0;
    Py_BEGIN_ALLOW_THREADS
    PyThread_acquire_lock(load_lock, WAIT_LOCK);
    if (!module_loaded) {
        result = icv_host_load(&loaded_module, dir, ICV_HOST_EUCJP_WCHAR, ICV_HOST_UTF16LE, error, sizeof error);
        if (result == 0) module_loaded = 1;
    }
    PyThread_release_lock(load_lock);
    Py_END_ALLOW_THREADS
    if (result != 0) {
        PyErr_SetString(PyExc_OSError, error);
        return NULL;
    }
    return PyUnicode_DecodeFSDefault(loaded_module.path);
}

PyDoc_STRVAR(convert_doc,
             "convert(data, start, end, input, flags, keep_output=True, jobs=-1)\n"
             "    -> (text, outcome, error_offset, irreversible, incomplete_tails)\n\n"
             "Converts data[start:end] (any bytes-like object) through the loaded module\n"
             "with the behaviour flags given; input is INPUT_TEXT (EUC-JP text) or\n"
             "INPUT_WCHAR (eucJP process code). text is the output up to the first fault\n"
             "the flags do not handle (None when keep_output is false); outcome is\n"
             "CONVERTED or CONVERSION_ERROR, error_offset the fault's offset from start;\n"
             "irreversible is the module's count of unmapped characters and replacements,\n"
             "incomplete_tails 1 when an incomplete tail was replaced. jobs is the number of\n"
             "threads; -1 (the default) means every CPU from 1 MiB of input, else one.\n"
             "Raises MemoryError\n"
             "or RuntimeError for any other outcome.");

static PyObject *convert(PyObject *self, PyObject *args) {
    (void)self;
    Py_buffer view;
    Py_ssize_t start, end;
    int input;
    unsigned int flags;
    int keep_output = 1;
    int jobs = -1;
    if (!PyArg_ParseTuple(args, "y*nniI|pi:convert", &view, &start, &end, &input, &flags, &keep_output, &jobs))
        return NULL;
    PyObject *result = NULL;
    if (!module_loaded) {
        PyErr_SetString(PyExc_RuntimeError, "no module loaded: call load() first");
        goto done;
    }
    if (start < 0 || end < start || end > view.len) {
        PyErr_SetString(PyExc_IndexError, "convert: start and end outside the data");
        goto done;
    }
    if (input != ICV_CONVERT_EUCJP && input != ICV_CONVERT_WCHAR) {
        PyErr_SetString(PyExc_ValueError, "convert: unknown input form");
        goto done;
    }

    const size_t size = (size_t)(end - start);
    Stream stream = {{(const unsigned char *)view.buf + start, size, 0}, {NULL, NULL, 0, 0, 0, keep_output, 0, 0}};
    Sink *sink = &stream.sink;
    icv_convert_options options;
    icv_convert_default_options(&options);
    options.input = input;
    options.flags = flags;
    size_t block = size < TEXT_BLOCK_MAX ? size : TEXT_BLOCK_MAX;
    if (block < 64) block = 64;
    options.read_size = block;
    options.unit_size = block * 4;
    options.output_size = block * 2 < OUTPUT_BLOCK_MIN ? OUTPUT_BLOCK_MIN : block * 2;
    if (size >= PARALLEL_FROM && jobs <= 0) {
        options.read_size = 0;
        options.unit_size = 0;
        options.output_size = 0;
    }
    options.jobs = jobs > 0 ? (unsigned)jobs : size >= PARALLEL_FROM ? 0 : 1;
    if (options.jobs != 1) {
        /* The workers read their pieces of the input in place. */
        options.read_at = source_read_at;
        options.input_size = size;
    }
    if (keep_output && sink_open(sink, input, size) != 0) goto done;

    icv_convert_report report;
    int outcome;
    if (size >= RELEASE_GIL_FROM) {
        Py_BEGIN_ALLOW_THREADS
        outcome = icv_convert_stream(&loaded_module, &options, source_read, sink_write, &stream, &report);
        Py_END_ALLOW_THREADS
    } else {
        outcome = icv_convert_stream(&loaded_module, &options, source_read, sink_write, &stream, &report);
    }

    if (outcome == ICV_WRITE_ERROR) {
        PyErr_NoMemory();
    } else if (outcome != ICV_CONVERTED && outcome != ICV_CONVERSION_ERROR) {
        PyErr_Format(PyExc_RuntimeError, "conversion failed: %s", report.error);
    } else {
        PyObject *text = keep_output ? sink_finish(sink) : (Py_INCREF(Py_None), Py_None);
        if (text) {
            result = Py_BuildValue("(NiKKK)", text, outcome, (unsigned long long)report.error_offset,
                                   (unsigned long long)report.irreversible,
                                   (unsigned long long)report.incomplete_tails);
        }
    }
    sink_release(sink);
done:
    PyBuffer_Release(&view);
    return result;
}

static PyMethodDef methods[] = {
    {"load", load, METH_VARARGS, load_doc},
    {"convert", convert, METH_VARARGS, convert_doc},
    {NULL, NULL, 0, NULL},
};

PyDoc_STRVAR(module_doc,
             "The conversion through the loaded wuk-iconv module, for the codecs of\n"
             "wuk_iconv. Use the codecs; these functions are their machinery.");

static struct PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT, "wuk_iconv._convert", module_doc, -1, methods, NULL, NULL, NULL, NULL,
};

PyMODINIT_FUNC PyInit__convert(void) {
    load_lock = PyThread_allocate_lock();
    if (!load_lock) return PyErr_NoMemory();
    PyObject *m = PyModule_Create(&module_def);
    if (!m) return NULL;
    const struct {
        const char *name;
        long value;
    } constants[] = {
        {"INPUT_TEXT", ICV_CONVERT_EUCJP},
        {"INPUT_WCHAR", ICV_CONVERT_WCHAR},
        {"CONVERTED", ICV_CONVERTED},
        {"CONVERSION_ERROR", ICV_CONVERSION_ERROR},
        {"FLAG_REPLACE_INVALID", FLAG_REPLACE_INVALID},
        {"FLAG_ILLEGAL_DISCARD", FLAG_ILLEGAL_DISCARD},
        {"FLAG_ILLEGAL_REPLACE_HEX", FLAG_ILLEGAL_REPLACE_HEX},
        {"FLAG_NON_IDENTICAL_DISCARD", FLAG_NON_IDENTICAL_DISCARD},
        {"FLAG_NON_IDENTICAL_REPLACE_HEX", FLAG_NON_IDENTICAL_REPLACE_HEX},
        {"PROCESS_CODE_BYTES", ICV_PROCESS_CODE_BYTES},
    };
    for (size_t i = 0; i < sizeof constants / sizeof constants[0]; ++i) {
        if (PyModule_AddIntConstant(m, constants[i].name, constants[i].value) < 0) {
            Py_DECREF(m);
            return NULL;
        }
    }
    return m;
}
