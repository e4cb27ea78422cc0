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

#include "icv_convert.h"
#include "icv_host.h"

/* Shorter inputs keep the GIL: releasing it costs more than they take. */
enum { RELEASE_GIL_FROM = 16 * 1024 };
/* Inputs from this size are converted on every CPU. */
enum { PARALLEL_FROM = 1024 * 1024 };
/* The front end's buffers are sized to the input up to its defaults, so a
 * small call does not set up 450 KiB. */
enum { TEXT_BLOCK_MAX = 64 * 1024, OUTPUT_BLOCK_MIN = 4096 };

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

typedef struct {
    unsigned char *data;
    size_t used;
    size_t capacity;
    int keep; /* 0: the output is counted, not kept */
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

static int sink_write(void *context, const unsigned char *data, size_t size) {
    Sink *s = &((Stream *)context)->sink;
    if (!s->keep) {
        s->used += size;
        return 0;
    }
    if (size > s->capacity - s->used) {
        size_t capacity = s->capacity ? s->capacity : 4096;
        while (capacity - s->used < size) {
            if (capacity > ((size_t)PY_SSIZE_T_MAX) / 2) {
                errno = ENOMEM;
                return -1;
            }
            capacity *= 2;
        }
        unsigned char *grown = realloc(s->data, capacity);
        if (!grown) {
            errno = ENOMEM;
            return -1;
        }
        s->data = grown;
        s->capacity = capacity;
    }
    memcpy(s->data + s->used, data, size);
    s->used += size;
    return 0;
}

/* UTF-16LE units to a str. Without surrogates each unit is one code point
 * and the str is built in one pass; otherwise Python's UTF-16 decoder pairs
 * them (and refuses a lone one, which the module never writes). */
static PyObject *units_to_str(const unsigned char *data, size_t size) {
    const size_t n = size / 2;
    const uint16_t *units = (const uint16_t *)data;
    int has_surrogate = 0;
    for (size_t i = 0; i < n; ++i) {
        if ((units[i] & 0xF800) == 0xD800) {
            has_surrogate = 1;
            break;
        }
    }
    if (!has_surrogate) return PyUnicode_FromKindAndData(PyUnicode_2BYTE_KIND, data, (Py_ssize_t)n);
    int byteorder = -1;
    return PyUnicode_DecodeUTF16((const char *)data, (Py_ssize_t)size, "strict", &byteorder);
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
             "convert(data, start, end, input, flags, keep_output=True)\n"
             "    -> (text, outcome, error_offset, irreversible, incomplete_tails)\n\n"
             "Converts data[start:end] (any bytes-like object) through the loaded module\n"
             "with the behaviour flags given; input is INPUT_TEXT (EUC-JP text) or\n"
             "INPUT_WCHAR (eucJP process code). text is the output up to the first fault\n"
             "the flags do not handle (None when keep_output is false); outcome is\n"
             "CONVERTED or CONVERSION_ERROR, error_offset the fault's offset from start;\n"
             "irreversible is the module's count of unmapped characters and replacements,\n"
             "incomplete_tails 1 when an incomplete tail was replaced. Raises MemoryError\n"
             "or RuntimeError for any other outcome.");

static PyObject *convert(PyObject *self, PyObject *args) {
    (void)self;
    Py_buffer view;
    Py_ssize_t start, end;
    int input;
    unsigned int flags;
    int keep_output = 1;
    if (!PyArg_ParseTuple(args, "y*nniI|p:convert", &view, &start, &end, &input, &flags, &keep_output)) return NULL;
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
    Stream stream = {{(const unsigned char *)view.buf + start, size, 0}, {NULL, 0, 0, keep_output}};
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
    if (size >= PARALLEL_FROM) {
        options.jobs = 0;
        options.read_at = source_read_at;
        options.input_size = size;
    }
    if (keep_output) {
        /* Ordinary text gives at most one unit a byte; more grows the sink. */
        sink->capacity = size * 2 + 64;
        sink->data = malloc(sink->capacity);
        if (!sink->data) {
            PyErr_NoMemory();
            goto done;
        }
    }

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
        PyObject *text = keep_output ? units_to_str(sink->data, sink->used) : (Py_INCREF(Py_None), Py_None);
        if (text) {
            result = Py_BuildValue("(NiKKK)", text, outcome, (unsigned long long)report.error_offset,
                                   (unsigned long long)report.irreversible,
                                   (unsigned long long)report.incomplete_tails);
        }
    }
    free(sink->data);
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
