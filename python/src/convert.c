/*
 * convert.c - the extension module wuk_iconv._convert: the loaded
 * conversion module, the run of a stretch of bytes (convert), a codec's
 * decode function (Codec) and its incremental decoder, all on the host
 * library (see decode.c for the decoding itself; encoders.c and encode.c
 * for the encoding).
 *
 * The rules of the conversion (what is illegal, incomplete or unmapped, how
 * each policy writes) are the module's and the host library's; this
 * extension only moves bytes in and text out.
 */
#include "python/src/extension.h"

#include <structmember.h>

#include "python/src/hex_forms.h"

#include <stdio.h>
#include <string.h>

/* Puts the host library's conversion behind Python objects. load() fills loaded_module and
   encode_modules once, under load_lock, and the converting calls test module_loaded through
   require_module() before they start a run. Codec turns an errors mode into behaviour flags and
   passes the caller's buffer on to decode(); IncrementalDecoder does the same with the codec of
   its class and carries the unconsumed bytes in pending from one call to the next. The functions
   that are not static parse arguments, swap references and resolve error handlers; they return -1
   or NULL with a Python exception set. */
icv_module loaded_module;
/* Set once load_modules() and short_runs_prepare() are both done; no path here clears it, so the
   modules stay loaded from then on. */
int module_loaded;
static PyThread_type_lock load_lock;

/* The module and the reverse modules of the encodings, each by its names
 * from dir (or the host library's search directories): all or none. */
static int load_modules(const char *dir, char *error, size_t error_size) {
    /* Indexed by the same constants as encode_modules, so targets[t] names the target of
       encode_modules[t] in whatever order the constants stand. */
    static const char *const targets[ENCODE_TARGETS] = {[ENCODE_TEXT] = ICV_HOST_EUCJP,
                                                        [ENCODE_WCHAR] = ICV_HOST_EUCJP_WCHAR};
    if (icv_host_load(&loaded_module, dir, ICV_HOST_EUCJP_WCHAR, ICV_HOST_UTF16LE, error, error_size) != 0) return -1;
    for (int t = 0; t < ENCODE_TARGETS; ++t) {
        icv_module *m = &encode_modules[t];
        int result = icv_host_load(m, dir, ICV_HOST_UTF16LE, targets[t], error, error_size);
        /* A module that loads but has no initial descriptor counts as a failure. It is unloaded
           here because the rollback below starts at the entry before t, and the message is written
           first because it reads m->path. */
        if (result == 0 && !m->has_initial) {
            snprintf(error, error_size, "%s: cannot open a descriptor", m->path);
            icv_host_unload(m);
            result = -1;
        }
        /* The loop tests t and then steps down: a failure at t = 1 unloads entry 0, a failure at t
           = 0 unloads no entry. The decoding module, loaded first, goes last. */
        if (result != 0) {
            while (t-- > 0) icv_host_unload(&encode_modules[t]);
            icv_host_unload(&loaded_module);
            return -1;
        }
    }
    return 0;
}

PyDoc_STRVAR(load_doc,
             "load(directory=None) -> str\n\n"
             "Loads the module wchar_t-eucJP_TO_UTF-16LE.so, and the reverse modules\n"
             "UTF-16LE_TO_eucJP.so and UTF-16LE_TO_wchar_t-eucJP.so for encoding, once for the process, from\n"
             "directory, or when it is None from the host library's search directories\n"
             "($WUK_ICONV_MODULE_DIR, then the installed module directory). Returns the\n"
             "path loaded; later calls return it without loading again. Raises OSError\n"
             "with the host library's message when no module can be loaded.");

/* A failed call leaves module_loaded at 0, so a later call tries again, perhaps with another
   directory. After a success the directory argument is still parsed but has no effect. */
static PyObject *load(PyObject *self, PyObject *args) {
    (void)self;
    const char *dir = NULL;
    if (!PyArg_ParseTuple(args, "|z:load", &dir)) return NULL;
    char error[ICV_HOST_ERROR_MAX];
    int result = 0;
    /* The GIL is given up before waiting for load_lock, so other Python threads run on while one
       loads. Until it is taken back no Python object may be touched, which is why the error
       travels in a plain char buffer. dir stays valid meanwhile because args holds the string it
       points into. */
    Py_BEGIN_ALLOW_THREADS
    PyThread_acquire_lock(load_lock, WAIT_LOCK);
    if (!module_loaded) {
        result = load_modules(dir, error, sizeof error);
        if (result == 0) {
            /* Comes before the flag, because module_loaded stands for the modules and this
               preparation together. */
            short_runs_prepare();
            module_loaded = 1;
        }
    }
    PyThread_release_lock(load_lock);
    Py_END_ALLOW_THREADS
    if (result != 0) {
        PyErr_SetString(PyExc_OSError, error);
        return NULL;
    }
    /* Decoded with the filesystem encoding and its error handler, so a path with bytes that
       encoding cannot read still comes back as a str. */
    return PyUnicode_DecodeFSDefault(loaded_module.path);
}

/* The flags a codec uses; convert() refuses any other (the restoring flags
 * write raw bytes, which are no UTF-16 units). */
#define CODEC_FLAGS                                                                                       \
    (FLAG_REPLACE_INVALID | FLAG_ILLEGAL_DISCARD | FLAG_ILLEGAL_REPLACE_HEX | FLAG_NON_IDENTICAL_DISCARD | \
     FLAG_NON_IDENTICAL_REPLACE_HEX)

int require_module(void) {
    if (module_loaded) return 0;
    PyErr_SetString(PyExc_RuntimeError, "no module loaded: call load() first");
    return -1;
}

/* Changes None to NULL in the caller's variable, so that later code has one value to test for "no
   mode given"; an argument left out is NULL already. The reference stays borrowed, and the caller
   must not release it. */
int errors_argument(PyObject **errors, const char *function) {
    if (*errors == Py_None) *errors = NULL;
    if (*errors && !PyUnicode_Check(*errors)) {
        PyErr_Format(PyExc_TypeError, "%s argument 'errors' must be str or None, not %.100s", function,
                     Py_TYPE(*errors)->tp_name);
        return -1;
    }
    return 0;
}

/* Fetches and checks the name before either slot changes, so a failure leaves the object as it
   was. A second __init__ on the same object replaces the old pair and releases it. */
int take_variant(PyObject *variant, PyObject **variant_slot, PyObject **encoding_slot, const char *type) {
    PyObject *encoding = PyObject_GetAttrString(variant, "name");
    if (!encoding) return -1;
    if (!PyUnicode_Check(encoding)) {
        Py_DECREF(encoding);
        PyErr_Format(PyExc_TypeError, "%s: the variant's name is no str", type);
        return -1;
    }
    /* The attribute lookup returned a new reference, which moves into the slot; variant is only
       borrowed from the arguments and needs a reference of its own first. */
    Py_XSETREF(*encoding_slot, encoding);
    Py_INCREF(variant);
    Py_XSETREF(*variant_slot, variant);
    return 0;
}

/* Both ways through give borrowed references that last as long as args and kwargs. *errors is
   cleared first because the parser does not write an optional argument that was not given. */
int call_arguments(PyObject *args, PyObject *kwargs, const char *format, PyObject **input, PyObject **errors) {
    *errors = NULL;
    /* A shortcut past the format parser for plain positional calls. A call with no argument, or
       with more than two, falls through to the parser, which raises the TypeError under the
       function name in format. */
    if (!kwargs && PyTuple_GET_SIZE(args) >= 1 && PyTuple_GET_SIZE(args) <= 2) {
        *input = PyTuple_GET_ITEM(args, 0);
        if (PyTuple_GET_SIZE(args) == 2) *errors = PyTuple_GET_ITEM(args, 1);
        return 0;
    }
    static char *keywords[] = {"input", "errors", NULL};
    return PyArg_ParseTupleAndKeywords(args, kwargs, format, keywords, input, errors) ? 0 : -1;
}

/* Reads a fast call, where args holds the nargs positional values and after them the keyword
   values in the order of kwnames. For decode(b"x", final=True) nargs is 1, args[0] is the input
   and args[1 + 0] the value of final. References are borrowed, and *final stays NULL when it is
   not given, so the caller supplies the default. */
int input_final_arguments(const char *function, PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames,
                          PyObject **input, PyObject **final) {
    *input = nargs >= 1 ? args[0] : NULL;
    *final = nargs >= 2 ? args[1] : NULL;
    const Py_ssize_t nkw = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
    /* Only the positional count needs a test: once two positions have filled both slots, a further
       keyword fails in the loop, either as a duplicate or as unknown. */
    if (nargs > 2) {
        PyErr_Format(PyExc_TypeError, "%s() takes at most 2 arguments (%zd given)", function, nargs);
        return -1;
    }
    for (Py_ssize_t i = 0; i < nkw; ++i) {
        PyObject *key = PyTuple_GET_ITEM(kwnames, i);
        PyObject **slot = PyUnicode_CompareWithASCIIString(key, "input") == 0   ? input
                          : PyUnicode_CompareWithASCIIString(key, "final") == 0 ? final
                                                                                : NULL;
        if (!slot) {
            PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'", function, key);
            return -1;
        }
        /* A filled slot means the argument also came by position, as in decode(b"x", input=b"y");
           it is refused, not overwritten. */
        if (*slot) {
            PyErr_Format(PyExc_TypeError, "%s() got multiple values for argument '%U'", function, key);
            return -1;
        }
        *slot = args[nargs + i];
    }
    /* Tested after the loop, since input may have come by keyword. */
    if (!*input) {
        PyErr_Format(PyExc_TypeError, "%s() missing required argument 'input' (pos 1)", function);
        return -1;
    }
    return 0;
}

/* Looks the coder up on the object's type, so subclasses inherit it and an attribute set on one
   instance is not seen. The type check comes before the slot is filled because later code casts
   the slot without testing it again. */
int take_class_coder(PyObject *self, PyObject *errors, const char *attribute, PyTypeObject *type,
                     const char *mismatch, PyObject **coder_slot, PyObject **errors_slot) {
    PyObject *coder = PyObject_GetAttrString((PyObject *)Py_TYPE(self), attribute);
    if (!coder) return -1;
    if (!PyObject_TypeCheck(coder, type)) {
        Py_DECREF(coder);
        PyErr_SetString(PyExc_TypeError, mismatch);
        return -1;
    }
    Py_XSETREF(*coder_slot, coder);
    /* The mode's type is not checked at this point, so None is stored as None.
       incremental_decode() passes it through codec_errors() on each call, which is where None
       becomes NULL and another type raises TypeError. */
    if (!errors) errors = PyUnicode_FromString("strict");
    else Py_INCREF(errors);
    if (!errors) return -1;
    Py_XSETREF(*errors_slot, errors);
    return 0;
}

PyObject *errors_attribute(PyObject *errors) {
    if (!errors) Py_RETURN_NONE;
    Py_INCREF(errors);
    return errors;
}

/* value is NULL when Python deletes the attribute; that is refused like a value that is no str, so
   the slot cannot be emptied from Python. The new reference is taken before the old one is
   dropped, which keeps assigning the same object harmless. */
int set_errors_attribute(PyObject **errors, PyObject *value) {
    if (!value || !PyUnicode_Check(value)) {
        PyErr_SetString(PyExc_TypeError, "errors must be a str");
        return -1;
    }
    Py_INCREF(value);
    Py_XSETREF(*errors, value);
    return 0;
}

/* Returns a new reference to the registered handler, with NULL standing for "strict". An unknown
   name fails in the lookup with LookupError. */
PyObject *error_handler(PyObject *errors) {
    const char *name = "strict";
    if (errors) {
        Py_ssize_t length;
        name = PyUnicode_AsUTF8AndSize(errors, &length);
        if (!name) return NULL;
        /* The lookup takes a NUL-terminated name. A str of "ignore", a NUL and "x" has length 8
           but strlen gives 6; without this test it would find the handler for "ignore". */
        if (strlen(name) != (size_t)length) {
            PyErr_SetString(PyExc_ValueError, "embedded null character");
            return NULL;
        }
    }
    return PyCodec_LookupError(name);
}

/* Resolves the position an error handler returned. A negative one counts from the end, and length
   itself is allowed, as the point after the last item. With length 10, -3 gives 7 and 10 stays 10,
   while 11, and -11 (which becomes -1), raise IndexError. *at is written only on success. */
int handler_position(PyObject *given, Py_ssize_t length, Py_ssize_t *at) {
    Py_ssize_t position = PyLong_AsSsize_t(given);
    int inside;
    /* -1 is both a legal position and the failure value, so the pending exception tells them
       apart. That exception, such as the overflow of a huge int, is cleared and the IndexError
       below takes its place. */
    if (position == -1 && PyErr_Occurred()) {
        PyErr_Clear();
        inside = 0;
    } else {
        if (position < 0) position += length;
        inside = 0 <= position && position <= length;
    }
    if (!inside) {
        PyErr_Format(PyExc_IndexError, "position %S from error handler out of bounds", given);
        return -1;
    }
    *at = position;
    return 0;
}

/* Publishes each reason under its module name and keeps a reference in reasons for C code. An
   entry already filled is used again, not made anew. */
int add_reasons(PyObject *module, const ReasonName *names, PyObject **reasons, int n) {
    for (int i = 0; i < n; ++i) {
        if (!reasons[i]) reasons[i] = PyUnicode_InternFromString(names[i].text);
        if (!reasons[i]) return -1;
        /* This second reference is for the module. PyModule_AddObject takes it over only when it
           succeeds, so the failure path has to give it back. */
        Py_INCREF(reasons[i]);
        if (PyModule_AddObject(module, names[i].name, reasons[i]) < 0) {
            Py_DECREF(reasons[i]);
            return -1;
        }
    }
    return 0;
}

/* A run's result as convert() returns it; steals result->text. */
static PyObject *run_tuple(RunResult *result) {
    /* The N in the format below takes over a reference, so None gets one of its own and both cases
       end alike. */
    PyObject *text = result->text ? result->text : (Py_INCREF(Py_None), Py_None);
    const icv_convert_report *r = &result->report;
    /* K reads an unsigned long long from the variable arguments, so each counter is cast to
       exactly that type. */
    return Py_BuildValue("(NiKKKK)", text, result->outcome, (unsigned long long)r->error_offset,
                         (unsigned long long)r->irreversible, (unsigned long long)r->incomplete_tails,
                         (unsigned long long)r->first_irreversible_offset);
}

/* The input form given to convert() or short_run(); -1 with ValueError. */
static int check_input(int input, const char *who) {
    if (input == ICV_CONVERT_EUCJP || input == ICV_CONVERT_WCHAR) return 0;
    PyErr_Format(PyExc_ValueError, "%s: unknown input form", who);
    return -1;
}

PyDoc_STRVAR(convert_doc,
             "convert(data, start, end, input, flags, keep_output=True, jobs=-1)\n"
             "    -> (text, outcome, error_offset, irreversible, incomplete_tails,\n"
             "        first_irreversible_offset)\n\n"
             "Converts data[start:end] (any bytes-like object) through the loaded module\n"
             "by the host library's stream run, with the behaviour flags given (those of\n"
             "the codecs; others raise ValueError); input is INPUT_TEXT (EUC-JP text) or\n"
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
    /* When parsing fails the parser has already released the buffer it took, so a plain return is
       enough here. From the next line on each exit goes through done, where a NULL result passes
       the exception on. */
    if (!PyArg_ParseTuple(args, "y*nniI|pi:convert", &view, &start, &end, &input, &flags, &keep_output, &jobs))
        return NULL;
    PyObject *result = NULL;
    RunResult run;
    if (require_module() != 0) goto done;
    /* The three tests together give 0 <= start <= end <= view.len, so neither the pointer nor the
       size_t length below can leave the buffer. start == end is accepted and makes an empty run. */
    if (start < 0 || end < start || end > view.len) {
        PyErr_SetString(PyExc_IndexError, "convert: start and end outside the data");
        goto done;
    }
    if (check_input(input, "convert") != 0) goto done;
    /* Test and message both mask the permitted bits away, so the exception shows only the flags
       that are refused. */
    if (flags & ~(unsigned)CODEC_FLAGS) {
        PyErr_Format(PyExc_ValueError, "convert: flags 0x%x are no codec's", flags & ~(unsigned)CODEC_FLAGS);
        goto done;
    }
    /* run is read only after a return of 0; run_tuple() then takes over its text. Any other return
       leaves result NULL. */
    if (stream_run((const unsigned char *)view.buf + start, (size_t)(end - start), input, flags, keep_output, jobs,
                   &run) == 0)
        result = run_tuple(&run);
done:
    PyBuffer_Release(&view);
    return result;
}

PyDoc_STRVAR(short_run_doc,
             "short_run(data, input) -> (covered, the tuple convert(data, 0, covered, input, 0) gives), or None\n\n"
             "The same run made on the module's own entry points, as the codecs make it for\n"
             "a short input (at most SHORT_RUN_MAX bytes): covered is the end of the first\n"
             "character without a Unicode counterpart, or len(data) where there is none.\n"
             "None where it cannot be made.");

static PyObject *short_run_function(PyObject *self, PyObject *args) {
    (void)self;
    Py_buffer view;
    int input;
    if (!PyArg_ParseTuple(args, "y*i:short_run", &view, &input)) return NULL;
    PyObject *result = NULL;
    RunResult run;
    size_t covered;
    if (require_module() == 0 && check_input(input, "short_run") == 0) {
        /* Three outcomes: positive means the run was made, 0 that it cannot be made, which becomes
           None, and a negative value leaves result NULL so that the exception is passed on. */
        const int got = short_run(view.buf, (size_t)view.len, input, &run, &covered);
        if (got > 0) result = Py_BuildValue("(nN)", (Py_ssize_t)covered, run_tuple(&run));
        else if (got == 0) result = (Py_INCREF(Py_None), Py_None);
    }
    PyBuffer_Release(&view);
    return result;
}

/* One codec: its input form, whether it writes hex forms, its name and its
 * Variant. Calling it decodes as a codec's decode function does. */
typedef struct {
    PyObject_HEAD
    int input;
    /* Nonzero makes codec_flags() pass over the errors mode altogether. */
    int hex_forms;
    PyObject *variant;
    PyObject *encoding; /* variant.name */
} Codec;

/* The flags for an errors mode, and whether a character without a Unicode
 * counterpart is a fault to report (under "strict" and any handler but the
 * two the module serves itself: there the module writes U+FFFD for it and
 * counts it). Hex forms take every fault whatever the mode. */
static unsigned codec_flags(const Codec *c, PyObject *errors, int *unmapped_is_fault) {
    *unmapped_is_fault = 0;
    /* Tested before the mode because it overrides it. unmapped_is_fault stays 0, as the second
       flag has the module write such characters as hex forms. */
    if (c->hex_forms) return FLAG_ILLEGAL_REPLACE_HEX | FLAG_NON_IDENTICAL_REPLACE_HEX;
    /* No flag is needed for characters without a counterpart, since the module writes U+FFFD for
       them unasked; the flag covers invalid input. */
    if (errors && PyUnicode_CompareWithASCIIString(errors, "replace") == 0) return FLAG_REPLACE_INVALID;
    if (errors && PyUnicode_CompareWithASCIIString(errors, "ignore") == 0)
        return FLAG_ILLEGAL_DISCARD | FLAG_NON_IDENTICAL_DISCARD;
    *unmapped_is_fault = 1;
    /* With no flags set, the first illegal sequence ends the run and is left to be reported.
       "strict", NULL and the name of any other handler end up here; whether such a handler exists
       is not checked in this function. */
    return 0;
}

/* errors as the codec takes it: a str, or NULL for None. */
static int codec_errors(PyObject **errors) { return errors_argument(errors, "decode()"); }

/* Decodes size bytes at data (the buffer of owner, or NULL) as the codec
 * does under errors: the text and the bytes consumed. With final false an
 * incomplete character at the end is not consumed. */
static PyObject *codec_decode_bytes(Codec *c, PyObject *owner, const unsigned char *data, size_t size,
                                    PyObject *errors, int final, Py_ssize_t *consumed) {
    /* The zeros hold the places of flags and unmapped_is_fault until the next line sets them; the
       initialiser goes by position, so its order must follow the members of DecodeMode. */
    DecodeMode mode = {c->input, c->encoding, errors, 0, 0, final};
    mode.flags = codec_flags(c, errors, &mode.unmapped_is_fault);
    return decode(&mode, owner, data, size, consumed);
}

/* The same for the bytes-like `data` (TypeError for any other object). */
static PyObject *codec_decode(Codec *c, PyObject *data, PyObject *errors, int final, Py_ssize_t *consumed) {
    /* Done before the buffer is taken, so a failure here has nothing to release. */
    if (codec_errors(&errors) != 0 || require_module() != 0) return NULL;
    Py_buffer view;
    if (PyObject_GetBuffer(data, &view, PyBUF_SIMPLE) != 0) return NULL;
    /* The buffer stays held for the whole decoding, so that an object such as a bytearray cannot
       be resized while data points into it. */
    PyObject *text = codec_decode_bytes(c, data, view.buf, (size_t)view.len, errors, final, consumed);
    PyBuffer_Release(&view);
    return text;
}

/* Builds the pair by hand. Until the tuple exists each failure releases what was made so far;
   PyTuple_SET_ITEM then takes over both references, so nothing is released after it. */
static PyObject *decode_result(Codec *c, PyObject *data, PyObject *errors, int final) {
    Py_ssize_t consumed = 0;
    PyObject *text = codec_decode(c, data, errors, final, &consumed);
    if (!text) return NULL;
    PyObject *n = PyLong_FromSsize_t(consumed);
    if (!n) {
        Py_DECREF(text);
        return NULL;
    }
    PyObject *result = PyTuple_New(2);
    if (!result) {
        Py_DECREF(text);
        Py_DECREF(n);
        return NULL;
    }
    PyTuple_SET_ITEM(result, 0, text);
    PyTuple_SET_ITEM(result, 1, n);
    return result;
}

/* The parser writes input and hex_forms straight into the object, the latter as 0 or 1 by the p
   format. variant is borrowed until take_variant() takes its own reference. */
static int codec_init(Codec *self, PyObject *args, PyObject *kwargs) {
    static char *keywords[] = {"input", "hex_forms", "variant", NULL};
    PyObject *variant;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "ipO:Codec", keywords, &self->input, &self->hex_forms, &variant))
        return -1;
    if (check_input(self->input, "Codec") != 0) return -1;
    return take_variant(variant, &self->variant, &self->encoding, "Codec");
}

/* The slots may be NULL, when __init__ failed or never ran on the zeroed object, hence the X
   forms. */
static void codec_dealloc(Codec *self) {
    Py_XDECREF(self->variant);
    Py_XDECREF(self->encoding);
    Py_TYPE(self)->tp_free((PyObject *)self);
}

/* codec(data, errors=None) -> (text, consumed): the decode function of
 * the codec's CodecInfo. bytes.decode calls it with a tuple of one or two. */
static PyObject *codec_call(Codec *self, PyObject *args, PyObject *kwargs) {
    PyObject *data, *errors;
    if (call_arguments(args, kwargs, "O|O:decode", &data, &errors) != 0) return NULL;
    /* final is 1 because a single call has no later input that could complete a cut character. */
    return decode_result(self, data, errors, 1);
}

PyDoc_STRVAR(codec_decode_doc, "decode(input, errors=None, final=True) -> (text, bytes consumed)");

static PyObject *codec_decode_method(Codec *self, PyObject *args, PyObject *kwargs) {
    static char *keywords[] = {"input", "errors", "final", NULL};
    PyObject *data, *errors = NULL;
    /* True by default, unlike in the incremental decoder. With final=False the second item of the
       result tells the caller where the bytes left over begin. */
    int final = 1;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O|Op:decode", keywords, &data, &errors, &final)) return NULL;
    return decode_result(self, data, errors, final);
}

PyDoc_STRVAR(codec_mode_doc,
             "mode(errors=None) -> (flags, unmapped_is_fault)\n\n"
             "The behaviour flags the codec converts with under errors, and whether a\n"
             "character without a Unicode counterpart is then a fault for the handler.");

static PyObject *codec_mode(Codec *self, PyObject *args) {
    PyObject *errors = NULL;
    /* Needs no loaded module, since only the codec's own fields and the mode are read. */
    if (!PyArg_ParseTuple(args, "|O:mode", &errors) || codec_errors(&errors) != 0) return NULL;
    int unmapped_is_fault;
    const unsigned flags = codec_flags(self, errors, &unmapped_is_fault);
    return Py_BuildValue("(IO)", flags, unmapped_is_fault ? Py_True : Py_False);
}

/* The cast through void (*)(void) keeps compilers from warning about the three-parameter
   signature; METH_KEYWORDS makes the interpreter call it with all three. */
static PyMethodDef codec_methods[] = {
    {"decode", (PyCFunction)(void (*)(void))codec_decode_method, METH_VARARGS | METH_KEYWORDS, codec_decode_doc},
    {"mode", (PyCFunction)codec_mode, METH_VARARGS, codec_mode_doc},
    {NULL, NULL, 0, NULL},
};

/* Read-only because encoding was taken from the variant's name at __init__: a variant replaced on
   its own would no longer match it. */
static PyMemberDef codec_members[] = {
    {"variant", T_OBJECT, offsetof(Codec, variant), READONLY, NULL},
    {NULL, 0, 0, 0, NULL},
};

/* Without Py_TPFLAGS_BASETYPE Python code cannot subclass it. tp_new hands out zeroed memory, so
   the object slots are NULL until tp_init fills them. */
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
    /* May also be None, when that was passed to the constructor. */
    PyObject *errors;  /* str */
    /* Replaced as a whole and not edited in place, so the object handed out by getstate() or
       buffer keeps its contents. */
    PyObject *pending; /* bytes held */
    /* The instance's attribute dictionary, reached through tp_dictoffset; NULL until it is first
       needed. */
    PyObject *dict;
} IncrementalDecoder;

static int incremental_init(IncrementalDecoder *self, PyObject *args, PyObject *kwargs) {
    static char *keywords[] = {"errors", NULL};
    PyObject *errors = NULL;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|O:IncrementalDecoder", keywords, &errors)) return -1;
    if (take_class_coder((PyObject *)self, errors, "_codec", &CodecType, "IncrementalDecoder: _codec is no Codec",
                         &self->codec, &self->errors) != 0)
        return -1;
    /* Calling __init__ again also drops whatever was held. */
    Py_XSETREF(self->pending, PyBytes_FromStringAndSize(NULL, 0));
    return self->pending ? 0 : -1;
}

/* pending is left out because a plain bytes object refers to no other object and so cannot be part
   of a cycle. */
static int incremental_traverse(IncrementalDecoder *self, visitproc visit, void *arg) {
    Py_VISIT(self->codec);
    Py_VISIT(self->errors);
    Py_VISIT(self->dict);
    return 0;
}

/* Serves both the collector and the deallocator. Py_CLEAR empties each slot before it drops the
   reference, so code run by that release does not meet a dangling pointer. */
static int incremental_clear(IncrementalDecoder *self) {
    Py_CLEAR(self->codec);
    Py_CLEAR(self->errors);
    Py_CLEAR(self->pending);
    Py_CLEAR(self->dict);
    return 0;
}

static void incremental_dealloc(IncrementalDecoder *self) {
    /* Untracked first, so that a collection set off by the releases below does not visit an object
       already half cleared. */
    PyObject_GC_UnTrack(self);
    incremental_clear(self);
    Py_TYPE(self)->tp_free((PyObject *)self);
}

/* decode(input, final=False), called the fast way: the text of what is
 * held and input, and what is left held. */
static PyObject *incremental_decode(IncrementalDecoder *self, PyObject *const *args, Py_ssize_t nargs,
                                    PyObject *kwnames) {
    PyObject *input, *final_arg;
    if (input_final_arguments("decode", args, nargs, kwnames, &input, &final_arg) != 0) return NULL;
    int final = 0;
    if (final_arg && (final = PyObject_IsTrue(final_arg)) < 0) return NULL;
    /* The slot is NULL when a subclass's __init__ does not call this one; the cast below would
       then give a pointer that must not be followed. */
    if (!self->codec) {
        PyErr_SetString(PyExc_RuntimeError, "IncrementalDecoder: not initialised");
        return NULL;
    }
    Codec *codec = (Codec *)self->codec;
    /* A local copy, because codec_errors() may turn it into NULL and the attribute must keep its
       value. */
    PyObject *errors = self->errors;
    if (codec_errors(&errors) != 0 || require_module() != 0) return NULL;

    Py_buffer view;
    if (PyObject_GetBuffer(input, &view, PyBUF_SIMPLE) != 0) return NULL;
    /* owner is the object whose bytes data points into. With nothing held that is the input
       itself, and no copy is made. */
    PyObject *owner = input;
    const unsigned char *data = view.buf;
    size_t size = (size_t)view.len;
    PyObject *joined = NULL;
    const Py_ssize_t held = PyBytes_GET_SIZE(self->pending);
    /* The held bytes go in front: 1 byte held and 4 new ones make a joined buffer of 5, with the
       input copied in at offset 1. owner, data and size must all move to it together. */
    if (held > 0) {
        joined = PyBytes_FromStringAndSize(NULL, held + view.len);
        if (!joined) {
            PyBuffer_Release(&view);
            return NULL;
        }
        memcpy(PyBytes_AS_STRING(joined), PyBytes_AS_STRING(self->pending), (size_t)held);
        memcpy(PyBytes_AS_STRING(joined) + held, view.buf, (size_t)view.len);
        owner = joined;
        data = (const unsigned char *)PyBytes_AS_STRING(joined);
        size += (size_t)held;
    }
    Py_ssize_t consumed = 0;
    PyObject *text = codec_decode_bytes(codec, owner, data, size, errors, final, &consumed);
    /* When decoding fails pending is left alone: the bytes held before the call are still held,
       and those of this input are not added. */
    if (text) {
        /* Copies what was not consumed, for example the last byte when 4 of 5 were, because data
           goes away with joined or the view. This must come before both are released. */
        PyObject *rest = PyBytes_FromStringAndSize((const char *)data + consumed, (Py_ssize_t)size - consumed);
        /* If the copy cannot be made the text is dropped too; returned alone it would hide that
           the bytes after it were lost. */
        if (rest) Py_SETREF(self->pending, rest);
        else Py_CLEAR(text);
    }
    Py_XDECREF(joined);
    PyBuffer_Release(&view);
    return text;
}

static PyObject *incremental_reset(IncrementalDecoder *self, PyObject *unused) {
    (void)unused;
    /* Made before the old bytes are given up, so a failure leaves the decoder as it was. */
    PyObject *empty = PyBytes_FromStringAndSize(NULL, 0);
    if (!empty) return NULL;
    Py_XSETREF(self->pending, empty);
    Py_RETURN_NONE;
}

static PyObject *incremental_getstate(IncrementalDecoder *self, PyObject *unused) {
    (void)unused;
    /* The pair has the shape of the standard codecs protocol, held bytes and an integer. There is
       no state besides the bytes, so the integer is 0. */
    return Py_BuildValue("(Oi)", self->pending, 0);
}

static PyObject *incremental_setstate(IncrementalDecoder *self, PyObject *state) {
    PyObject *held;
    int flag;
    /* S accepts only a bytes object, which the PyBytes macros in incremental_decode() depend on.
       The flag must be an int but is not used. */
    if (!PyArg_ParseTuple(state, "Si:setstate", &held, &flag)) return NULL;
    Py_INCREF(held);
    Py_XSETREF(self->pending, held);
    Py_RETURN_NONE;
}

static PyMethodDef incremental_methods[] = {
    {"decode", (PyCFunction)(void (*)(void))incremental_decode, METH_FASTCALL | METH_KEYWORDS,
     PyDoc_STR("decode(input, final=False) -> str")},
    {"reset", (PyCFunction)incremental_reset, METH_NOARGS, PyDoc_STR("Drops the bytes held.")},
    {"getstate", (PyCFunction)incremental_getstate, METH_NOARGS, PyDoc_STR("(bytes held, 0)")},
    {"setstate", (PyCFunction)incremental_setstate, METH_O, PyDoc_STR("Holds state[0] again.")},
    {NULL, NULL, 0, NULL},
};
static PyObject *incremental_get_errors(IncrementalDecoder *self, void *closure) {
    (void)closure;
    return errors_attribute(self->errors);
}

static int incremental_set_errors(IncrementalDecoder *self, PyObject *value, void *closure) {
    (void)closure;
    /* Takes effect at the next decode(), which reads the slot afresh. */
    return set_errors_attribute(&self->errors, value);
}

static PyObject *incremental_get_buffer(IncrementalDecoder *self, void *closure) {
    (void)closure;
    /* An object whose __init__ has not run holds nothing, which reads as empty bytes. */
    if (!self->pending) return PyBytes_FromStringAndSize(NULL, 0);
    Py_INCREF(self->pending);
    return self->pending;
}

static PyGetSetDef incremental_getset[] = {
    {"errors", (getter)incremental_get_errors, (setter)incremental_set_errors, NULL, NULL},
    {"buffer", (getter)incremental_get_buffer, NULL, PyDoc_STR("the bytes held"), NULL},
    {NULL, NULL, NULL, NULL, NULL},
};

/* Open to subclassing because _codec is looked up on the type and this one defines none: creating
   an instance of it directly raises AttributeError. It takes part in garbage collection because
   the instance dictionary can refer back to the decoder. */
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

PyDoc_STRVAR(tail_forms_doc,
             "tail_forms(data) -> str\n\n"
             "The illegal hex forms of data's bytes: how the codecs that write hex forms\n"
             "write an incomplete character at the end of the last input.");

static PyObject *tail_forms_function(PyObject *self, PyObject *args) {
    (void)self;
    Py_buffer view;
    if (!PyArg_ParseTuple(args, "y*:tail_forms", &view)) return NULL;
    /* A NULL from tail_forms() is returned as it is, after the buffer has been released. */
    PyObject *forms = tail_forms(view.buf, (size_t)view.len);
    PyBuffer_Release(&view);
    return forms;
}

PyDoc_STRVAR(held_form_text_doc,
             "held_form_text(data, flags) -> int\n\n"
             "How many of the last bytes of EUC-JP text data the codecs' decoding under the\n"
             "flags given holds back when more input follows: the start of a form text,\n"
             "escaped only when the run is given all of it (0 where the flags write no forms).");

static PyObject *held_form_text_function(PyObject *self, PyObject *args) {
    (void)self;
    Py_buffer view;
    unsigned int flags;
    if (!PyArg_ParseTuple(args, "y*I:held_form_text", &view, &flags)) return NULL;
    /* The result is a plain number, so the buffer can go before the Python int is made. Unlike in
       convert(), the flags are not compared with CODEC_FLAGS. */
    const size_t held = held_form_text(flags, view.buf, (size_t)view.len);
    PyBuffer_Release(&view);
    return PyLong_FromSize_t(held);
}

static PyMethodDef methods[] = {
    {"load", load, METH_VARARGS, load_doc},
    {"convert", convert, METH_VARARGS, convert_doc},
    {"short_run", short_run_function, METH_VARARGS, short_run_doc},
    {"tail_forms", tail_forms_function, METH_VARARGS, tail_forms_doc},
    {"held_form_text", held_form_text_function, METH_VARARGS, held_form_text_doc},
    {NULL, NULL, 0, NULL},
};

PyDoc_STRVAR(module_doc,
             "The conversion through the loaded wuk-iconv module, for the codecs of\n"
             "wuk_iconv. Use the codecs; these functions are their machinery.");

/* The size of -1 says that the module keeps its state in C globals, such as loaded_module and
   load_lock, and so does not support sub-interpreters. */
static struct PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT, "wuk_iconv._convert", module_doc, -1, methods, NULL, NULL, NULL, NULL,
};

PyMODINIT_FUNC PyInit__convert(void) {
    /* Made before the module exists, because load() acquires it without a test. */
    load_lock = PyThread_allocate_lock();
    if (!load_lock) return PyErr_NoMemory();
    /* Both types have to be completed before an instance can be made or the type handed to Python. */
    if (PyType_Ready(&CodecType) < 0 || PyType_Ready(&IncrementalDecoderType) < 0) return NULL;
    PyObject *m = PyModule_Create(&module_def);
    if (!m) return NULL;
    /* PyModule_AddObject takes over a reference when it succeeds; this one is the module's, so the
       count of a static type does not fall to zero with it. */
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
        {"SHORT_RUN_MAX", SHORT_RUN_MAX},
    };
    /* PyModule_AddIntConstant makes its own int, so on failure only the module has to be released. */
    for (size_t i = 0; i < sizeof constants / sizeof constants[0]; ++i) {
        if (PyModule_AddIntConstant(m, constants[i].name, constants[i].value) < 0) {
            Py_DECREF(m);
            return NULL;
        }
    }
    /* encoders_init() runs only when decode_init() has succeeded; if either fails, releasing m
       makes the import fail as a whole. */
    if (decode_init(m) != 0 || encoders_init(m) != 0) {
        Py_DECREF(m);
        return NULL;
    }
    return m;
}
