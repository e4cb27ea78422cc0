/*
 * encoders.c - the extension's encoder types: Encoder, a codec's encode
 * function, and IncrementalEncoder, which encodes each input whole, holding
 * nothing back (see encode.c for the encoding itself).
 */
#include "python/src/extension.h"

#include <structmember.h>

/* One codec's encoding: its target, whether it restores hex forms, its
 * name and its Variant. Calling it encodes as a codec's encode function. */
typedef struct {
    PyObject_HEAD
    int target;
    int restore;
    PyObject *variant;
    PyObject *encoding; /* variant.name */
} Encoder;

static PyObject *encoder_encode_str(Encoder *e, PyObject *text, PyObject *errors, int final, int jobs, int plain,
                                    Py_ssize_t *consumed) {
    if (!PyUnicode_Check(text)) {
        PyErr_Format(PyExc_TypeError, "encode() argument must be str, not %.100s", Py_TYPE(text)->tp_name);
        return NULL;
    }
    if (errors_argument(&errors, "encode()") != 0 || require_module() != 0) return NULL;
    const EncodeMode mode = {e->target, e->encoding, errors, e->restore, final, jobs, plain};
    return encode(&mode, text, consumed);
}

static PyObject *encode_result(Encoder *e, PyObject *text, PyObject *errors, int final, int jobs, int plain) {
    Py_ssize_t consumed = 0;
    PyObject *bytes = encoder_encode_str(e, text, errors, final, jobs, plain, &consumed);
    if (!bytes) return NULL;
    return Py_BuildValue("(Nn)", bytes, consumed);
}

static int encoder_init(Encoder *self, PyObject *args, PyObject *kwargs) {
    static char *keywords[] = {"target", "restore", "variant", NULL};
    PyObject *variant;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "ipO:Encoder", keywords, &self->target, &self->restore,
                                     &variant))
        return -1;
    if (self->target != ENCODE_TEXT && self->target != ENCODE_WCHAR) {
        PyErr_SetString(PyExc_ValueError, "Encoder: unknown target");
        return -1;
    }
    return take_variant(variant, &self->variant, &self->encoding, "Encoder");
}

static void encoder_dealloc(Encoder *self) {
    Py_XDECREF(self->variant);
    Py_XDECREF(self->encoding);
    Py_TYPE(self)->tp_free((PyObject *)self);
}

/* encoder(text, errors=None) -> (bytes, consumed): the encode function of
 * the codec's CodecInfo. str.encode calls it with a tuple of one or two. */
static PyObject *encoder_call(Encoder *self, PyObject *args, PyObject *kwargs) {
    PyObject *text, *errors;
    if (call_arguments(args, kwargs, "O|O:encode", &text, &errors) != 0) return NULL;
    return encode_result(self, text, errors, 1, 0, 0);
}

static PyObject *encoder_encode_method(Encoder *self, PyObject *args, PyObject *kwargs) {
    static char *keywords[] = {"input", "errors", "final", "jobs", "plain", NULL};
    PyObject *text, *errors = NULL;
    int final = 1, jobs = 0, plain = 0;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O|Opip:encode", keywords, &text, &errors, &final, &jobs,
                                     &plain))
        return NULL;
    return encode_result(self, text, errors, final, jobs, plain);
}

static PyMethodDef encoder_methods[] = {
    {"encode", (PyCFunction)(void (*)(void))encoder_encode_method, METH_VARARGS | METH_KEYWORDS,
     PyDoc_STR("encode(input, errors=None, final=True, jobs=0, plain=False) -> (bytes, characters consumed)\n\n"
               "jobs: the workers, 0 for every CPU from a million characters (else one).\n"
               "plain: every character through the module, ASCII too.")},
    {NULL, NULL, 0, NULL},
};

static PyMemberDef encoder_members[] = {
    {"variant", T_OBJECT, offsetof(Encoder, variant), READONLY, NULL},
    {NULL, 0, 0, 0, NULL},
};

static PyTypeObject EncoderType = {
    PyVarObject_HEAD_INIT(NULL, 0).tp_name = "wuk_iconv._convert.Encoder",
    .tp_doc = PyDoc_STR("Encoder(target, restore, variant): a codec's encoding, callable as its encode function."),
    .tp_basicsize = sizeof(Encoder),
    .tp_flags = Py_TPFLAGS_DEFAULT,
    .tp_new = PyType_GenericNew,
    .tp_init = (initproc)encoder_init,
    .tp_dealloc = (destructor)encoder_dealloc,
    .tp_call = (ternaryfunc)encoder_call,
    .tp_methods = encoder_methods,
    .tp_members = encoder_members,
};

/* The incremental encoder: each input is encoded whole, as the last one
 * is, and nothing is held for the next: io.TextIOWrapper never says which
 * input is the last, so what a tail held back would be lost there. A form
 * text or a surrogate pair cut between two inputs is therefore not joined
 * (its letters are written as they stand; a lone surrogate is a fault).
 * Subclassed in Python with the encoder as the class attribute _encoder. */
typedef struct {
    PyObject_HEAD
    PyObject *encoder; /* Encoder */
    PyObject *errors;  /* str */
    PyObject *dict;
} IncrementalEncoder;

static int incremental_init(IncrementalEncoder *self, PyObject *args, PyObject *kwargs) {
    static char *keywords[] = {"errors", NULL};
    PyObject *errors = NULL;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|O:IncrementalEncoder", keywords, &errors)) return -1;
    return take_class_coder((PyObject *)self, errors, "_encoder", &EncoderType,
                            "IncrementalEncoder: _encoder is no Encoder", &self->encoder, &self->errors);
}

static int incremental_traverse(IncrementalEncoder *self, visitproc visit, void *arg) {
    Py_VISIT(self->encoder);
    Py_VISIT(self->errors);
    Py_VISIT(self->dict);
    return 0;
}

static int incremental_clear(IncrementalEncoder *self) {
    Py_CLEAR(self->encoder);
    Py_CLEAR(self->errors);
    Py_CLEAR(self->dict);
    return 0;
}

static void incremental_dealloc(IncrementalEncoder *self) {
    PyObject_GC_UnTrack(self);
    incremental_clear(self);
    Py_TYPE(self)->tp_free((PyObject *)self);
}

/* encode(input, final=False) -> the bytes of input, encoded whole whatever
 * final says. */
static PyObject *incremental_encode(IncrementalEncoder *self, PyObject *const *args, Py_ssize_t nargs,
                                    PyObject *kwnames) {
    PyObject *input, *final_arg;
    if (input_final_arguments("encode", args, nargs, kwnames, &input, &final_arg) != 0) return NULL;
    if (final_arg && PyObject_IsTrue(final_arg) < 0) return NULL;
    if (!self->encoder) {
        PyErr_SetString(PyExc_RuntimeError, "IncrementalEncoder: not initialised");
        return NULL;
    }
    Py_ssize_t consumed = 0;
    return encoder_encode_str((Encoder *)self->encoder, input, self->errors, 1, 0, 0, &consumed);
}

static PyMethodDef incremental_methods[] = {
    {"encode", (PyCFunction)(void (*)(void))incremental_encode, METH_FASTCALL | METH_KEYWORDS,
     PyDoc_STR("encode(input, final=False) -> bytes: all of input, nothing held for the next")},
    {NULL, NULL, 0, NULL},
};

static PyObject *incremental_get_errors(IncrementalEncoder *self, void *closure) {
    (void)closure;
    return errors_attribute(self->errors);
}

static int incremental_set_errors(IncrementalEncoder *self, PyObject *value, void *closure) {
    (void)closure;
    return set_errors_attribute(&self->errors, value);
}

static PyGetSetDef incremental_getset[] = {
    {"errors", (getter)incremental_get_errors, (setter)incremental_set_errors, NULL, NULL},
    {NULL, NULL, NULL, NULL, NULL},
};

static PyTypeObject IncrementalEncoderType = {
    PyVarObject_HEAD_INIT(NULL, 0).tp_name = "wuk_iconv._convert.IncrementalEncoder",
    .tp_doc = PyDoc_STR("The incremental encoder of a codec given as the subclass's _encoder."),
    .tp_basicsize = sizeof(IncrementalEncoder),
    .tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE | Py_TPFLAGS_HAVE_GC,
    .tp_new = PyType_GenericNew,
    .tp_init = (initproc)incremental_init,
    .tp_dealloc = (destructor)incremental_dealloc,
    .tp_traverse = (traverseproc)incremental_traverse,
    .tp_clear = (inquiry)incremental_clear,
    .tp_methods = incremental_methods,
    .tp_getset = incremental_getset,
    .tp_dictoffset = offsetof(IncrementalEncoder, dict),
};

int encoders_init(PyObject *module) {
    if (PyType_Ready(&EncoderType) < 0 || PyType_Ready(&IncrementalEncoderType) < 0) return -1;
    Py_INCREF(&EncoderType);
    if (PyModule_AddObject(module, "Encoder", (PyObject *)&EncoderType) < 0) {
        Py_DECREF(&EncoderType);
        return -1;
    }
    Py_INCREF(&IncrementalEncoderType);
    if (PyModule_AddObject(module, "IncrementalEncoder", (PyObject *)&IncrementalEncoderType) < 0) {
        Py_DECREF(&IncrementalEncoderType);
        return -1;
    }
    if (PyModule_AddIntConstant(module, "TARGET_TEXT", ENCODE_TEXT) < 0 ||
        PyModule_AddIntConstant(module, "TARGET_WCHAR", ENCODE_WCHAR) < 0)
        return -1;
    return encode_init(module);
}
