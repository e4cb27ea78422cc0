/*
 * short_run.c - the stream run of a short stretch without the stream's
 * fixed cost (its buffers, its descriptor, its checks of the module): the
 * module's one-shot entry point _icv_iconvstr on the stretch's process
 * code, EUC-JP text split by the host library's splitter eucjp_next_char
 * and each character built by the module's own builder __get_eucwchar, as
 * the stream builds them. With no flags the module writes one UTF-16 unit
 * for each value it converts (U+FFFD for a character without a Unicode
 * counterpart, which it counts) and stops at the first illegal or
 * incomplete value, so the units map back to the input value by value.
 * Everything lives on the stack: runs on any number of threads do not meet.
 */
#include "extension.h"

#include <errno.h>
#include <string.h>

#include "eucjp_text.h"

#if __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "process code is stored little-endian, as the values are held here"
#endif

enum { REPLACEMENT_CHARACTER = 0xFFFD };

/* Set once by short_runs_prepare, before the module is published. */
static wchar_t (*get_eucwchar)(int code_set, uint8_t first, uint8_t second);
static int enabled[2]; /* by input form: the stream run accepts the module for it */

static ssize_t read_nothing(void *context, unsigned char *buffer, size_t size) {
    (void)context, (void)buffer, (void)size;
    return 0;
}

static int write_nothing(void *context, const unsigned char *data, size_t size) {
    (void)context, (void)data, (void)size;
    return 0;
}

/* Whether the stream run converts with the module: an empty input of the
 * form runs every check the stream makes of a module. */
static int stream_accepts(int input) {
    icv_convert_options options;
    icv_convert_default_options(&options);
    options.input = input;
    icv_convert_report report;
    return icv_convert_stream(&loaded_module, &options, read_nothing, write_nothing, NULL, &report) == ICV_CONVERTED;
}

void short_runs_prepare(void) {
    void *builder = icv_host_symbol(&loaded_module, "__get_eucwchar");
    memcpy(&get_eucwchar, &builder, sizeof builder);
    enabled[ICV_CONVERT_EUCJP] = get_eucwchar != NULL && stream_accepts(ICV_CONVERT_EUCJP);
    enabled[ICV_CONVERT_WCHAR] = stream_accepts(ICV_CONVERT_WCHAR);
}

int short_run(const unsigned char *data, size_t size, int input, RunResult *result) {
    if (size > SHORT_RUN_MAX || !enabled[input == ICV_CONVERT_WCHAR]) return 0;
    const int text = input == ICV_CONVERT_EUCJP;
    uint32_t values[SHORT_RUN_MAX];
    uint16_t origins[SHORT_RUN_MAX]; /* the text offset of each value */
    /* A unit a value, and room for what the closing call might write. */
    unsigned char out[2 * SHORT_RUN_MAX + 16];

    const unsigned char *in = data;
    size_t in_bytes = size;
    size_t text_fault = SIZE_MAX; /* where the text stops being whole characters */
    if (text) {
        size_t n = 0, i = 0;
        while (i < size) {
            eucjp_char c;
            const int length = eucjp_next_char(data + i, size - i, &c);
            if (length <= 0) {
                text_fault = i;
                break;
            }
            values[n] = (uint32_t)get_eucwchar(c.code_set, c.first, c.second);
            origins[n++] = (uint16_t)i;
            i += (size_t)length;
        }
        in = (const unsigned char *)values;
        in_bytes = n * ICV_PROCESS_CODE_BYTES;
    }

    size_t inleft = in_bytes, outleft = sizeof out;
    errno = 0;
    /* NUL is converted like any other character, as the stream does. */
    const size_t count = loaded_module.iconvstr((char *)in, &inleft, (char *)out, &outleft, FLAG_KEEP_NUL);
    const int error = errno;
    const size_t converted = in_bytes - inleft;
    const size_t written = sizeof out - outleft;
    const size_t done = converted / ICV_PROCESS_CODE_BYTES;
    if (count == ICV_FAILED ? error != EILSEQ && error != EINVAL : inleft != 0) return 0;
    if (converted % ICV_PROCESS_CODE_BYTES != 0 || written != 2 * done) return 0;

    unsigned bits = 0;
    size_t replaced = 0, first_replaced = 0;
    for (size_t k = 0; k < done; ++k) {
        const unsigned unit = (unsigned)out[2 * k] | (unsigned)out[2 * k + 1] << 8;
        bits |= unit;
        if (unit == REPLACEMENT_CHARACTER && replaced++ == 0) first_replaced = k;
    }
    if (count != ICV_FAILED && count != replaced) return 0;

    Sink sink;
    memset(&sink, 0, sizeof sink);
    sink.keep = 1;
    if (sink_open(&sink, done, sink_limit_for(bits)) != 0) return -1;
    if (sink_units(&sink, out, done) != 0) {
        sink_release(&sink);
        PyErr_NoMemory();
        return -1;
    }
    result->text = sink_finish(&sink);
    if (!result->text) return -1;

    icv_convert_report *r = &result->report;
    r->error[0] = '\0';
    r->characters = 0;
    r->invalid_text_bytes = 0;
    r->incomplete_tails = 0;
    r->bytes_written = 0;
    r->stopped_at_nul = 0;
    r->nul_offset = 0;
    r->irreversible = replaced;
    r->first_irreversible_offset = replaced == 0 ? 0 : text ? origins[first_replaced] : ICV_PROCESS_CODE_BYTES * first_replaced;
    if (count == ICV_FAILED) {
        /* The module stopped at a value: an illegal one, or an incomplete one at the end. */
        result->outcome = ICV_CONVERSION_ERROR;
        r->error_offset = text ? origins[done] : converted;
    } else if (text_fault != SIZE_MAX) {
        result->outcome = ICV_CONVERSION_ERROR;
        r->error_offset = text_fault;
    } else {
        result->outcome = ICV_CONVERTED;
        r->error_offset = 0;
    }
    r->outcome = result->outcome;
    return 1;
}
