/*
 * stream_run.c - one stretch of bytes through the loaded module by the host
 * library's icv_convert_stream, its output into a str. Each run opens its
 * own descriptor (icv_convert_stream does), so threads convert at once; the
 * GIL is released around the conversion of anything but a short input.
 */
#include "python/src/extension.h"

#include <string.h>

/* The front end's buffers are sized to the input, up to blocks of 16 KiB of
 * text on the calling thread (the workers of a large input take the
 * defaults): all three then stay under malloc's mmap threshold, so that a
 * text wrapper's call after call reuses the same memory instead of mapping,
 * faulting in and unmapping 450 KiB each time. */
enum { TEXT_BLOCK_MAX = 16 * 1024, OUTPUT_BLOCK_MIN = 4096 };

typedef struct {
    const unsigned char *data;
    size_t size;
    size_t pos;
} Source;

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

static int stream_write(void *context, const unsigned char *data, size_t size) {
    return sink_bytes(&((Stream *)context)->sink, data, size);
}

int stream_run(const unsigned char *data, size_t size, int input, unsigned flags, int keep, int jobs,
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
    /* The str is made for the expected length: a unit a byte of text, a
     * unit a value of process code. */
    const size_t units = input == ICV_CONVERT_WCHAR ? size / ICV_PROCESS_CODE_BYTES + 1 : size + 1;
    if (keep && sink_open(sink, units, 0x80) != 0) return -1;

    icv_convert_report *report = &result->report;
    int outcome;
    if (size >= RELEASE_GIL_FROM) {
        sink->released = PyEval_SaveThread();
        outcome = icv_convert_stream(&loaded_module, &options, source_read, stream_write, &stream, report);
        PyEval_RestoreThread(sink->released);
        sink->released = NULL;
    } else {
        outcome = icv_convert_stream(&loaded_module, &options, source_read, stream_write, &stream, report);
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
