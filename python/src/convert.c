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
#include <structmember.h>

#include <errno.h>
#include <string.h>
#include <sys/mman.h>

#include "wuk-iconv/icv_convert.h"
#include "wuk-iconv/icv_host.h"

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

/* The output: the module's UTF-16LE units stored straight into a str of the
 * narrowest kind that holds every unit so far: ASCII, then Latin-1, then
 * two bytes a character, widened (a new str, what is written copied) at the
 * first unit the kind cannot hold. So ASCII text costs one byte a character
 * and is never copied. The str is made for the expected length (a unit a
 * byte of text, a unit a value of process code) and grown when more comes
 * (hex forms write six units a byte); it is cut to its length at the end.
 * Making, widening and growing a str needs the GIL: while the conversion
 * runs without it (`released`), it is taken back for those moments. */
typedef struct {
    PyObject *str;       /* the str written into (NULL when the output is not kept) */
    Py_ssize_t length;   /* characters written */
    Py_ssize_t capacity; /* characters the str holds */
    int kind;            /* PyUnicode_1BYTE_KIND or PyUnicode_2BYTE_KIND */
    unsigned limit;      /* the first unit the str cannot hold: 0x80, 0x100 or 0x10000 */
    int keep;            /* 0: the output is counted, not kept */
    int surrogates;      /* some unit is a surrogate: pairs are joined at the end */
    int half;            /* a unit's first byte waits for its second */
    unsigned char half_byte;
    PyThreadState *released;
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
static void advise_huge_pages(void *data, size_t size) {
    const uintptr_t huge = (uintptr_t)2 << 20;
    const uintptr_t first = ((uintptr_t)data + huge - 1) & ~(huge - 1);
    const uintptr_t last = ((uintptr_t)data + size) & ~(huge - 1);
    if (last > first) (void)madvise((void *)first, last - first, MADV_HUGEPAGE);
}

/* A str of `capacity` characters of the kind for units below `limit`. With the GIL. */
static PyObject *sink_new_str(Sink *s, Py_ssize_t capacity, unsigned limit) {
    PyObject *str = PyUnicode_New(capacity, limit == 0x80 ? 0x7F : limit == 0x100 ? 0xFF : 0xFFFF);
    if (str) {
        const size_t bytes = (size_t)capacity * (limit == 0x10000 ? 2 : 1);
        if (bytes >= HUGE_PAGE_FROM) advise_huge_pages(PyUnicode_DATA(str), bytes);
    }
    (void)s;
    return str;
}

/* Moves what is written into a str that holds units below `limit`. */
static int sink_widen(Sink *s, unsigned limit) {
    sink_take_gil(s);
    /* What is written is given back first, so that the memory taken is
     * never the narrower str's capacity and the wider one's. */
    if (PyUnicode_Resize(&s->str, s->length) != 0) {
        sink_give_gil(s);
        return -1;
    }
    PyObject *wider = sink_new_str(s, s->capacity, limit);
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

/* Stores n units from p; -1 when out of memory. */
static int sink_units(Sink *s, const unsigned char *p, size_t n) {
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
            if (sink_widen(s, unit_at(units + 2 * k) < 0x100 ? 0x100 : 0x10000) != 0) return -1;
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

static int sink_write(void *context, const unsigned char *data, size_t size) {
    Sink *s = &((Stream *)context)->sink;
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

/* Prepares the output for an input of size bytes. */
static int sink_open(Sink *s, int input, size_t size) {
    const size_t units = input == ICV_CONVERT_WCHAR ? size / ICV_PROCESS_CODE_BYTES + 1 : size + 1;
    if (units > (size_t)PY_SSIZE_T_MAX / 4) {
        PyErr_NoMemory();
        return -1;
    }
    s->str = sink_new_str(s, (Py_ssize_t)units, 0x80);
    if (!s->str) return -1;
    s->capacity = (Py_ssize_t)units;
    s->kind = PyUnicode_1BYTE_KIND;
    s->limit = 0x80;
    return 0;
}

/* The str of what was written; releases the sink. */
static PyObject *sink_finish(Sink *s) {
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

static void sink_release(Sink *s) { Py_CLEAR(s->str); }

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

/* The flags a codec uses; convert() refuses any other (the restoring flags
 * write raw bytes, which are no UTF-16 units). */
#define CODEC_FLAGS                                                                                       \
    (FLAG_REPLACE_INVALID | FLAG_ILLEGAL_DISCARD | FLAG_ILLEGAL_REPLACE_HEX | FLAG_NON_IDENTICAL_DISCARD | \
     FLAG_NON_IDENTICAL_REPLACE_HEX)

/* What a run gives back. */
typedef struct {
    PyObject *text; /* NULL when the output is not kept */
    int outcome;
    icv_convert_report report;
} RunResult;

/* Converts size bytes at data; 0, or -1 with a Python exception set. */
static int run_conversion(const unsigned char *data, size_t size, int input, unsigned flags, int keep, int jobs,
                          RunResult *result) {
    Stream stream;
    memset(&stream, 0, sizeof stream);
    stream.source.data = data;
    stream.source.size = size;
    Sink *sink = &stream.sink;
    sink->keep = keep;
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
    if (keep && sink_open(sink, input, size) != 0) return -1;

    icv_convert_report *report = &result->report;
    int outcome;
    if (size >= RELEASE_GIL_FROM) {
        sink->released = PyEval_SaveThread();
        outcome = icv_convert_stream(&loaded_module, &options, source_read, sink_write, &stream, report);
        PyEval_RestoreThread(sink->released);
        sink->released = NULL;
    } else {
        outcome = icv_convert_stream(&loaded_module, &options, source_read, sink_write, &stream, report);
    }
    if (outcome == ICV_WRITE_ERROR) {
        sink_release(sink);
        PyErr_NoMemory();
        return -1;
    }
    if (outcome != ICV_CONVERTED && outcome != ICV_CONVERSION_ERROR) {
        sink_release(sink);
        PyErr_Format(PyExc_RuntimeError, "conversion failed: %s", report->error);
        return -1;
    }
    result->outcome = outcome;
    result->text = NULL;
    if (keep) {
        result->text = sink_finish(sink);
        if (!result->text) return -1;
    }
    return 0;
}

static int require_module(void) {
    if (module_loaded) return 0;
    PyErr_SetString(PyExc_RuntimeError, "no module loaded: call load() first");
    return -1;
}

/* A run's result as convert() returns it; steals result->text. */
static PyObject *run_tuple(RunResult *result) {
    PyObject *text = result->text ? result->text : (Py_INCREF(Py_None), Py_None);
    const icv_convert_report *r = &result->report;
    return Py_BuildValue("(NiKKKK)", text, result->outcome, (unsigned long long)r->error_offset,
                         (unsigned long long)r->irreversible, (unsigned long long)r->incomplete_tails,
                         (unsigned long long)r->first_irreversible_offset);
}

PyDoc_STRVAR(convert_doc,
             "convert(data, start, end, input, flags, keep_output=True, jobs=-1)\n"
             "    -> (text, outcome, error_offset, irreversible, incomplete_tails,\n"
             "        first_irreversible_offset)\n\n"
             "Converts data[start:end] (any bytes-like object) through the loaded module\n"
             "with the behaviour flags given (those of the codecs; others raise ValueError);\n"
             "input is INPUT_TEXT (EUC-JP text) or\n"
             "INPUT_WCHAR (eucJP process code). text is the output up to the first fault\n"
             "the flags do not handle (None when keep_output is false); outcome is\n"
             "CONVERTED or CONVERSION_ERROR, error_offset the fault's offset from start;\n"
             "irreversible is the module's count of unmapped characters and replacements,\n"
             "first_irreversible_offset the offset from start of the first of them (0 when\n"
             "there is none), incomplete_tails 1 when an incomplete tail was replaced. jobs\n"
             "is the number of threads; -1 (the default) means every CPU from 1 MiB of\n"
             "input, else one. Raises MemoryError or RuntimeError for any other outcome.");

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
    RunResult run;
    if (require_module() != 0) goto done;
    if (start < 0 || end < start || end > view.len) {
        PyErr_SetString(PyExc_IndexError, "convert: start and end outside the data");
        goto done;
    }
    if (input != ICV_CONVERT_EUCJP && input != ICV_CONVERT_WCHAR) {
        PyErr_SetString(PyExc_ValueError, "convert: unknown input form");
        goto done;
    }
    if (flags & ~(unsigned)CODEC_FLAGS) {
        PyErr_Format(PyExc_ValueError, "convert: flags 0x%x are no codec's", flags & ~(unsigned)CODEC_FLAGS);
        goto done;
    }
    if (run_conversion((const unsigned char *)view.buf + start, (size_t)(end - start), input, flags, keep_output,
                       jobs, &run) == 0)
        result = run_tuple(&run);
done:
    PyBuffer_Release(&view);
    return result;
}

/* The Python function that takes a run with a fault for a Python-level
 * handler (wuk_iconv.decoding.decode_faults), set by set_fault_path(). */
static PyObject *fault_path;

static PyObject *set_fault_path(PyObject *self, PyObject *function) {
    (void)self;
    Py_INCREF(function);
    Py_XSETREF(fault_path, function);
    Py_RETURN_NONE;
}

/* One codec: its input form, whether it writes hex forms, and the Variant
 * handed to the fault path. Calling it decodes as a codec's decode function
 * does. */
typedef struct {
    PyObject_HEAD
    int input;
    int hex_forms;
    PyObject *variant;
} Codec;

/* The flags for an errors mode, and whether a character without a Unicode
 * counterpart is a fault to report (under "strict" and any handler but the
 * two the module serves itself: there the module writes U+FFFD for it and
 * counts it). Hex forms take every fault whatever the mode. */
static unsigned codec_flags(const Codec *c, PyObject *errors, int *unmapped_is_fault) {
    *unmapped_is_fault = 0;
    if (c->hex_forms) return FLAG_ILLEGAL_REPLACE_HEX | FLAG_NON_IDENTICAL_REPLACE_HEX;
    if (errors && PyUnicode_CompareWithASCIIString(errors, "replace") == 0) return FLAG_REPLACE_INVALID;
    if (errors && PyUnicode_CompareWithASCIIString(errors, "ignore") == 0)
        return FLAG_ILLEGAL_DISCARD | FLAG_NON_IDENTICAL_DISCARD;
    *unmapped_is_fault = 1;
    return 0;
}

/* Decodes the bytes-like `data` (TypeError for any other object) as the
 * codec does under `errors` (a str, or NULL/None for "strict"): the text
 * and the bytes consumed. With final false an incomplete character at the
 * end is not consumed. A run that meets no fault for a Python-level
 * handler is the result; any other goes to the fault path. */
static PyObject *codec_decode(Codec *c, PyObject *data, PyObject *errors, int final, Py_ssize_t *consumed) {
    if (errors == Py_None) errors = NULL;
    if (errors && !PyUnicode_Check(errors)) {
        PyErr_Format(PyExc_TypeError, "decode() argument 'errors' must be str or None, not %.100s",
                     Py_TYPE(errors)->tp_name);
        return NULL;
    }
    if (require_module() != 0) return NULL;
    Py_buffer view;
    if (PyObject_GetBuffer(data, &view, PyBUF_SIMPLE) != 0) return NULL;
    int unmapped_is_fault;
    const unsigned flags = codec_flags(c, errors, &unmapped_is_fault);
    RunResult run;
    PyObject *text = NULL;
    const size_t size = (size_t)view.len;
    if (run_conversion(view.buf, size, c->input, flags, 1, -1, &run) != 0) goto done;
    const int faulted = run.outcome != ICV_CONVERTED || (unmapped_is_fault && run.report.irreversible != 0) ||
                        /* A replaced tail is kept for the next input instead. */
                        (!final && (flags & FLAG_REPLACE_INVALID) &&
                         (run.report.incomplete_tails != 0 ||
                          (c->input == ICV_CONVERT_WCHAR && size % ICV_PROCESS_CODE_BYTES != 0)));
    if (!faulted) {
        text = run.text;
        *consumed = (Py_ssize_t)size;
        goto done;
    }
    if (!fault_path) {
        Py_XDECREF(run.text);
        PyErr_SetString(PyExc_RuntimeError, "no fault path set");
        goto done;
    }
    PyObject *first = run_tuple(&run);
    if (!first) goto done;
    PyObject *got = PyObject_CallFunction(fault_path, "OOOiIiN", data, c->variant, errors ? errors : Py_None,
                                          final, flags, unmapped_is_fault, first);
    if (!got) goto done;
    if (!PyArg_ParseTuple(got, "Un:fault path", &text, consumed)) text = NULL;
    else Py_INCREF(text);
    Py_DECREF(got);
done:
    PyBuffer_Release(&view);
    return text;
}

static PyObject *decode_result(Codec *c, PyObject *data, PyObject *errors, int final) {
    Py_ssize_t consumed = 0;
    PyObject *text = codec_decode(c, data, errors, final, &consumed);
    if (!text) return NULL;
    return Py_BuildValue("(Nn)", text, consumed);
}

static int codec_init(Codec *self, PyObject *args, PyObject *kwargs) {
    static char *keywords[] = {"input", "hex_forms", "variant", NULL};
    PyObject *variant;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "ipO:Codec", keywords, &self->input, &self->hex_forms, &variant))
        return -1;
    if (self->input != ICV_CONVERT_EUCJP && self->input != ICV_CONVERT_WCHAR) {
        PyErr_SetString(PyExc_ValueError, "Codec: unknown input form");
        return -1;
    }
    Py_INCREF(variant);
    Py_XSETREF(self->variant, variant);
    return 0;
}

static void codec_dealloc(Codec *self) {
    Py_XDECREF(self->variant);
    Py_TYPE(self)->tp_free((PyObject *)self);
}

/* codec(data, errors=None) -> (text, consumed): the decode function of
 * the codec's CodecInfo. */
static PyObject *codec_call(Codec *self, PyObject *args, PyObject *kwargs) {
    static char *keywords[] = {"input", "errors", NULL};
    PyObject *data, *errors = NULL;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O|O:decode", keywords, &data, &errors)) return NULL;
    return decode_result(self, data, errors, 1);
}

PyDoc_STRVAR(codec_decode_doc, "decode(input, errors=None, final=True) -> (text, bytes consumed)");

static PyObject *codec_decode_method(Codec *self, PyObject *args, PyObject *kwargs) {
    static char *keywords[] = {"input", "errors", "final", NULL};
    PyObject *data, *errors = NULL;
    int final = 1;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O|Op:decode", keywords, &data, &errors, &final)) return NULL;
    return decode_result(self, data, errors, final);
}

static PyMethodDef codec_methods[] = {
    {"decode", (PyCFunction)(void (*)(void))codec_decode_method, METH_VARARGS | METH_KEYWORDS, codec_decode_doc},
    {NULL, NULL, 0, NULL},
};

static PyMemberDef codec_members[] = {
    {"variant", T_OBJECT, offsetof(Codec, variant), READONLY, NULL},
    {NULL, 0, 0, 0, NULL},
};

static PyTypeObject CodecType = {
    PyVarObject_HEAD_INIT(NULL, 0).tp_name = "wuk_iconv._convert.Codec",
    .tp_doc = PyDoc_STR("Codec(input, hex_forms, variant): a codec's decoding, callable as its decode function."),
    .tp_basicsize = sizeof(Codec),
    .tp_flags = Py_TPFLAGS_DEFAULT,
    .tp_new = PyType_GenericNew,
    .tp_init = (initproc)codec_init,
    .tp_dealloc = (destructor)codec_dealloc,
    .tp_call = (ternaryfunc)codec_call,
    .tp_methods = codec_methods,
    .tp_members = codec_members,
};

/* The incremental decoder: the bytes of a character cut by the end of one
 * input are held and put before the next. Subclassed in Python with the
 * codec as the class attribute _codec. */
typedef struct {
    PyObject_HEAD
    PyObject *codec;   /* Codec */
    PyObject *errors;  /* str */
    PyObject *pending; /* bytes held */
    PyObject *dict;
} IncrementalDecoder;

static int incremental_init(IncrementalDecoder *self, PyObject *args, PyObject *kwargs) {
    static char *keywords[] = {"errors", NULL};
    PyObject *errors = NULL;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|O:IncrementalDecoder", keywords, &errors)) return -1;
    PyObject *codec = PyObject_GetAttrString((PyObject *)Py_TYPE(self), "_codec");
    if (!codec) return -1;
    if (!PyObject_TypeCheck(codec, &CodecType)) {
        Py_DECREF(codec);
        PyErr_SetString(PyExc_TypeError, "IncrementalDecoder: _codec is no Codec");
        return -1;
    }
    Py_XSETREF(self->codec, codec);
    if (!errors) errors = PyUnicode_FromString("strict");
    else Py_INCREF(errors);
    if (!errors) return -1;
    Py_XSETREF(self->errors, errors);
    Py_XSETREF(self->pending, PyBytes_FromStringAndSize(NULL, 0));
    return self->pending ? 0 : -1;
}

static int incremental_traverse(IncrementalDecoder *self, visitproc visit, void *arg) {
    Py_VISIT(self->codec);
    Py_VISIT(self->errors);
    Py_VISIT(self->dict);
    return 0;
}

static int incremental_clear(IncrementalDecoder *self) {
    Py_CLEAR(self->codec);
    Py_CLEAR(self->errors);
    Py_CLEAR(self->pending);
    Py_CLEAR(self->dict);
    return 0;
}

static void incremental_dealloc(IncrementalDecoder *self) {
    PyObject_GC_UnTrack(self);
    incremental_clear(self);
    Py_TYPE(self)->tp_free((PyObject *)self);
}

static PyObject *incremental_decode(IncrementalDecoder *self, PyObject *args, PyObject *kwargs) {
    static char *keywords[] = {"input", "final", NULL};
    PyObject *input;
    int final = 0;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O|p:decode", keywords, &input, &final)) return NULL;
    if (!self->codec) {
        PyErr_SetString(PyExc_RuntimeError, "IncrementalDecoder: not initialised");
        return NULL;
    }
    PyObject *data;
    if (PyBytes_GET_SIZE(self->pending) == 0) {
        data = input;
        Py_INCREF(data);
    } else {
        Py_buffer view;
        if (PyObject_GetBuffer(input, &view, PyBUF_SIMPLE) != 0) return NULL;
        const Py_ssize_t held = PyBytes_GET_SIZE(self->pending);
        data = PyBytes_FromStringAndSize(NULL, held + view.len);
        if (data) {
            memcpy(PyBytes_AS_STRING(data), PyBytes_AS_STRING(self->pending), (size_t)held);
            memcpy(PyBytes_AS_STRING(data) + held, view.buf, (size_t)view.len);
        }
        PyBuffer_Release(&view);
        if (!data) return NULL;
    }
    Py_ssize_t consumed = 0;
    PyObject *text = codec_decode((Codec *)self->codec, data, self->errors, final, &consumed);
    if (text) {
        Py_buffer view;
        PyObject *rest = NULL;
        if (PyObject_GetBuffer(data, &view, PyBUF_SIMPLE) == 0) {
            rest = PyBytes_FromStringAndSize((const char *)view.buf + consumed, view.len - consumed);
            PyBuffer_Release(&view);
        }
        if (rest) Py_SETREF(self->pending, rest);
        else Py_CLEAR(text);
    }
    Py_DECREF(data);
    return text;
}

static PyObject *incremental_reset(IncrementalDecoder *self, PyObject *unused) {
    (void)unused;
    PyObject *empty = PyBytes_FromStringAndSize(NULL, 0);
    if (!empty) return NULL;
    Py_XSETREF(self->pending, empty);
    Py_RETURN_NONE;
}

static PyObject *incremental_getstate(IncrementalDecoder *self, PyObject *unused) {
    (void)unused;
    return Py_BuildValue("(Oi)", self->pending, 0);
}

static PyObject *incremental_setstate(IncrementalDecoder *self, PyObject *state) {
    PyObject *held;
    int flag;
    if (!PyArg_ParseTuple(state, "Si:setstate", &held, &flag)) return NULL;
    Py_INCREF(held);
    Py_XSETREF(self->pending, held);
    Py_RETURN_NONE;
}

static PyMethodDef incremental_methods[] = {
    {"decode", (PyCFunction)(void (*)(void))incremental_decode, METH_VARARGS | METH_KEYWORDS,
     PyDoc_STR("decode(input, final=False) -> str")},
    {"reset", (PyCFunction)incremental_reset, METH_NOARGS, PyDoc_STR("Drops the bytes held.")},
    {"getstate", (PyCFunction)incremental_getstate, METH_NOARGS, PyDoc_STR("(bytes held, 0)")},
    {"setstate", (PyCFunction)incremental_setstate, METH_O, PyDoc_STR("Holds state[0] again.")},
    {NULL, NULL, 0, NULL},
};

static PyObject *incremental_get_errors(IncrementalDecoder *self, void *closure) {
    (void)closure;
    if (!self->errors) Py_RETURN_NONE;
    Py_INCREF(self->errors);
    return self->errors;
}

static int incremental_set_errors(IncrementalDecoder *self, PyObject *value, void *closure) {
    (void)closure;
    if (!value || !PyUnicode_Check(value)) {
        PyErr_SetString(PyExc_TypeError, "errors must be a str");
        return -1;
    }
    Py_INCREF(value);
    Py_XSETREF(self->errors, value);
    return 0;
}

static PyObject *incremental_get_buffer(IncrementalDecoder *self, void *closure) {
    (void)closure;
    if (!self->pending) return PyBytes_FromStringAndSize(NULL, 0);
    Py_INCREF(self->pending);
    return self->pending;
}

static PyGetSetDef incremental_getset[] = {
    {"errors", (getter)incremental_get_errors, (setter)incremental_set_errors, NULL, NULL},
    {"buffer", (getter)incremental_get_buffer, NULL, PyDoc_STR("the bytes held"), NULL},
    {NULL, NULL, NULL, NULL, NULL},
};

static PyTypeObject IncrementalDecoderType = {
    PyVarObject_HEAD_INIT(NULL, 0).tp_name = "wuk_iconv._convert.IncrementalDecoder",
    .tp_doc = PyDoc_STR("The incremental decoder of a codec given as the subclass's _codec."),
    .tp_basicsize = sizeof(IncrementalDecoder),
    .tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE | Py_TPFLAGS_HAVE_GC,
    .tp_new = PyType_GenericNew,
    .tp_init = (initproc)incremental_init,
    .tp_dealloc = (destructor)incremental_dealloc,
    .tp_traverse = (traverseproc)incremental_traverse,
    .tp_clear = (inquiry)incremental_clear,
    .tp_methods = incremental_methods,
    .tp_getset = incremental_getset,
    .tp_dictoffset = offsetof(IncrementalDecoder, dict),
};

static PyMethodDef methods[] = {
    {"load", load, METH_VARARGS, load_doc},
    {"convert", convert, METH_VARARGS, convert_doc},
    {"set_fault_path", set_fault_path, METH_O,
     PyDoc_STR("set_fault_path(function): what decodes a run with a fault for a Python-level handler")},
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
    if (PyType_Ready(&CodecType) < 0 || PyType_Ready(&IncrementalDecoderType) < 0) return NULL;
    PyObject *m = PyModule_Create(&module_def);
    if (!m) return NULL;
    Py_INCREF(&CodecType);
    Py_INCREF(&IncrementalDecoderType);
    if (PyModule_AddObject(m, "Codec", (PyObject *)&CodecType) < 0 ||
        PyModule_AddObject(m, "IncrementalDecoder", (PyObject *)&IncrementalDecoderType) < 0) {
        Py_DECREF(m);
        return NULL;
    }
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
