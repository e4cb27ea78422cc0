/*
 * extension.h - what the files of the extension wuk_iconv._convert share:
 * the loaded module, the result of a run, the two ways of making one (the
 * host library's stream run, and the short run on the module's one-shot
 * entry point) and the str they write into.
 */
#ifndef WUK_PYTHON_EXTENSION_H
#define WUK_PYTHON_EXTENSION_H

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <stddef.h>
#include <stdint.h>

#include "wuk-iconv/icv_convert.h"
#include "wuk-iconv/icv_host.h"

/* The module, loaded once by load() and kept for the life of the process
 * (descriptors of other threads may still be open when the interpreter
 * ends, so it is never unloaded). Set before module_loaded, both under the
 * load lock, and never changed after. */
extern icv_module loaded_module;
extern int module_loaded;

/* RuntimeError unless load() has loaded the modules; 0, or -1. */
int require_module(void);

/* What the codec types (convert.c, encoders.c) take alike. errors as a
 * coder takes it, in place: a str, or NULL for None (TypeError from
 * `function` for any other object); 0, or -1. */
int errors_argument(PyObject **errors, const char *function);
/* A codec's variant and its name (a str, else TypeError from `type`) into
 * the slots; 0, or -1. */
int take_variant(PyObject *variant, PyObject **variant_slot, PyObject **encoding_slot, const char *type);
/* The arguments of a codec's call (input, errors=None), as a str's encode
 * or a bytes' decode gives them; format as PyArg_ParseTupleAndKeywords
 * takes it. 0, or -1. */
int call_arguments(PyObject *args, PyObject *kwargs, const char *format, PyObject **input, PyObject **errors);
/* The arguments (input, final=False) of an incremental coder's `function`
 * called the fast way: *final NULL where not given. 0, or -1. */
int input_final_arguments(const char *function, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames,
                          PyObject **input, PyObject **final);
/* An incremental coder's set-up: its coder, the class attribute `attribute`
 * of the subclass self is (TypeError `mismatch` unless of `type`), and its
 * errors (a str given, else "strict"), into the slots; 0, or -1. */
int take_class_coder(PyObject *self, PyObject *errors, const char *attribute, PyTypeObject *type,
                     const char *mismatch, PyObject **coder_slot, PyObject **errors_slot);
/* An incremental coder's errors attribute: got (None while unset) and set
 * (a str only). */
PyObject *errors_attribute(PyObject *errors);
int set_errors_attribute(PyObject **errors, PyObject *value);

/* Python's error-handler protocol, as the decoding and the encoding call
 * it: the handler of the errors mode (NULL for "strict"), and where its
 * position `given` says to resume in an input of `length` (negative counts
 * from the end; IndexError outside it). A new reference or 0, or NULL or -1
 * with a Python exception set. */
PyObject *error_handler(PyObject *errors);
int handler_position(PyObject *given, Py_ssize_t length, Py_ssize_t *at);

/* The reasons of the exceptions a coder raises, by name on the module and
 * kept (interned) in reasons[0..n) for the coder; 0, or -1 with a Python
 * exception set. */
typedef struct {
    const char *name;
    const char *text;
} ReasonName;
int add_reasons(PyObject *module, const ReasonName *names, PyObject **reasons, int n);

/* What a run gives back: the output as a str (NULL when it is not kept),
 * the outcome and the host library's report. */
typedef struct {
    PyObject *text;
    int outcome;
    icv_convert_report report;
} RunResult;

/* Converts size bytes at data through icv_convert_stream with the flags
 * given; jobs as convert() takes it. 0, or -1 with a Python exception set.
 * Needs the GIL; releases it around a large input (the data must then stay
 * as it is: the caller holds the object it belongs to). */
int stream_run(const unsigned char *data, size_t size, int input, unsigned flags, int keep, int jobs,
               RunResult *result);

/* The longest stretch a short run takes. */
enum { SHORT_RUN_MAX = 512 };

/* Prepares the short runs once the module is loaded, with the GIL: looks up
 * the module's builder, and enables the runs of an input form only where
 * the stream run accepts the module for it (its checks of the module are
 * then the short runs' too). */
void short_runs_prepare(void);

/* The stream run with no flags (keep true, one job) of data[0..covered),
 * made without the stream's fixed cost: *covered is the end of the first
 * character without a Unicode counterpart, or size where there is none.
 * Returns 1 with *result as stream_run would fill it for that stretch (the
 * report's outcome, error_offset, irreversible, incomplete_tails and
 * first_irreversible_offset; the other counts are left 0), 0 where it
 * cannot say (size over SHORT_RUN_MAX, short runs not enabled, or output
 * not of the shape it reads: then nothing is made), or -1 with a Python
 * exception set. With the GIL. */
int short_run(const unsigned char *data, size_t size, int input, RunResult *result, size_t *covered);

/* How a codec decodes: its input form, its name (the encoding of the
 * exceptions its handlers get), the errors mode (a str; NULL for
 * "strict"), the flags of that mode, whether a character without a Unicode
 * counterpart is a fault to report (under the modes the module does not
 * serve itself: then the flags are 0), and whether the input is the last. */
typedef struct {
    int input;
    PyObject *encoding;
    PyObject *errors;
    unsigned flags;
    int unmapped_is_fault;
    int final;
} DecodeMode;

/* Decodes data[0..size), the buffer of `owner` (any object; NULL when the
 * bytes are the caller's own), as the codec does in `mode`: returns the text
 * and sets *consumed to the bytes taken (an incomplete character at the end
 * of an input that is not the last is left, and under flags that write hex
 * forms a form text that the next input may complete). Faults for a Python-level
 * handler are given to it as a UnicodeDecodeError, and the conversion
 * resumes where it says. NULL with a Python exception set on a failure. */
PyObject *decode(const DecodeMode *mode, PyObject *owner, const unsigned char *data, size_t size,
                 Py_ssize_t *consumed);

/* The illegal hex forms of bytes[0..n) as a str: how the codecs that write
 * hex forms write an incomplete tail at the end of the last input. NULL
 * with a Python exception set on a failure. */
PyObject *tail_forms(const unsigned char *bytes, size_t n);

/* Adds the reasons of the exceptions (REASON_*) to the extension's module
 * and keeps them for decode(); 0, or -1 with a Python exception set. */
int decode_init(PyObject *module);

/* A str built as the module's UTF-16LE units arrive: see sink.c. */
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

/* Prepares s->str for `capacity` characters, every unit so far below
 * `limit` (0x80, 0x100 or 0x10000). 0, or -1 with a Python exception set. */
int sink_open(Sink *s, size_t capacity, unsigned limit);
/* Stores n units (UTF-16LE, two bytes each) from p; -1 when out of memory. */
int sink_units(Sink *s, const unsigned char *p, size_t n);
/* Stores the bytes of units as they come, a unit cut between two calls
 * joined; -1 with errno ENOMEM when out of memory. */
int sink_bytes(Sink *s, const unsigned char *data, size_t size);
/* The str of what was written; releases the sink. NULL with a Python
 * exception set on a failure. */
PyObject *sink_finish(Sink *s);
void sink_release(Sink *s);
/* Outputs from this size are laid on huge pages where the kernel allows. */
enum { HUGE_PAGE_FROM = 8 << 20 };
/* Asks for huge pages under the whole 2 MiB pages of data[0..size) (see sink.c). */
void advise_huge_pages(void *data, size_t size);
/* The limit sink_open takes for units whose bits, or-ed, are `bits`. */
unsigned sink_limit_for(unsigned bits);

/* Inputs from this size are converted without the GIL: releasing it costs
 * more than shorter ones take. */
enum { RELEASE_GIL_FROM = 16 * 1024 };
/* Inputs from this size (bytes to decode, characters to encode) are
 * converted on every CPU. */
enum { PARALLEL_FROM = 1024 * 1024 };

/* The targets of the encodings, by their reverse modules: EUC-JP text and
 * eucJP process code, loaded by load() with loaded_module. */
enum { ENCODE_TEXT, ENCODE_WCHAR, ENCODE_TARGETS };
extern icv_module encode_modules[ENCODE_TARGETS];

/* How a codec encodes: its target, its name (the encoding of the exceptions
 * its handlers get), the errors mode (a str; NULL for "strict"), whether
 * hex forms in the str are restored to their bytes, whether the input is
 * the last, the workers (0: every CPU from PARALLEL_FROM characters, else
 * one; n: n, whatever the length), and whether every character goes
 * through the module (plain: the reference of the ASCII path). */
typedef struct {
    int target;
    PyObject *encoding;
    PyObject *errors;
    int restore;
    int final;
    int jobs;
    int plain;
} EncodeMode;

/* Encodes the str as the codec does in `mode`: returns the bytes and sets
 * *consumed to the characters taken (a tail that more input may complete
 * is left when the input is not the last). Faults go to the handler as a
 * UnicodeEncodeError, and the encoding resumes where it says. NULL with a
 * Python exception set on a failure. */
PyObject *encode(const EncodeMode *mode, PyObject *str, Py_ssize_t *consumed);

/* Adds the reasons of the encoding exceptions (REASON_*) to the extension's
 * module; 0, or -1 with a Python exception set. */
int encode_init(PyObject *module);

/* The encoder types (encoders.c), readied and added to the module with
 * encode_init's reasons; 0, or -1 with a Python exception set. */
int encoders_init(PyObject *module);

#endif /* WUK_PYTHON_EXTENSION_H */
