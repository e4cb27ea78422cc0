/*
 * short_run.c - the stream run of a short stretch with no flags, made
 * without the stream's fixed cost (its buffers, its checks of the module):
 * the module's own entry points on a descriptor of the run's, given the
 * stretch's process code a few values a call, EUC-JP text turned into
 * values by the host library's block decoder, as the stream turns it (used
 * only for a module whose builder __get_eucwchar builds the same values).
 *
 * With no flags the module writes one UTF-16 unit for each value it
 * converts, U+FFFD for a character without a Unicode counterpart (which it
 * counts), and stops at the first illegal or incomplete value; so the units
 * map back to the input value by value. A run that finds output of another
 * shape gives up, and the stream run is made instead. A run ends after its
 * first unmapped character: what the codecs do next depends on that
 * character alone. Everything lives on the stack and in the run's own
 * descriptor: runs on any number of threads do not meet.
 */
#include "python/src/extension.h"

#include <errno.h>
#include <string.h>

#include "python/src/text_values.h"

#if __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "process code is stored little-endian, as the values are held here"
#endif

enum { REPLACEMENT_CHARACTER = 0xFFFD };

static inline unsigned unit_at(const unsigned char *p) { return (unsigned)p[0] | (unsigned)p[1] << 8; }

/* Set once by short_runs_prepare, before the module is published. */
static wchar_t (*get_eucwchar)(int code_set, uint8_t first, uint8_t second);
static int enabled[2]; /* by input form: the stream run accepts the module for it */
/* A descriptor as the module opens it with no flags. The module keeps all
 * of a conversion's state in its descriptor, a plain structure, so a copy
 * of this one is a fresh descriptor of the run's own (as the stream's probes
 * copy theirs), without an allocation. */
static icv_state fresh;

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
    icv_state *cd = loaded_module.open_attr(0, NULL);
    if (cd == ICV_OPEN_FAILED) return;
    fresh = *cd;
    loaded_module.close(cd);
    void *builder = icv_host_symbol(&loaded_module, "__get_eucwchar");
    memcpy(&get_eucwchar, &builder, sizeof builder);
    enabled[ICV_CONVERT_EUCJP] =
        get_eucwchar != NULL && text_values_usable(get_eucwchar) && stream_accepts(ICV_CONVERT_EUCJP);
    enabled[ICV_CONVERT_WCHAR] = stream_accepts(ICV_CONVERT_WCHAR);
}

/* Values handed to the module a call at a time: a run stops at the call
 * that meets its first unmapped character. */
enum { CALL_VALUES = 32 };

/* The run on cd, its units into out (SHORT_RUN_MAX of them); 1, or 0 where
 * the output is not of the shape read. */
static int run_on(icv_state *cd, const unsigned char *data, size_t size, int text, RunResult *result,
                  size_t *covered, unsigned char *out, size_t *units) {
    uint32_t values[CALL_VALUES];
    size_t pos = 0, done = 0;
    size_t first_replaced = SIZE_MAX; /* the offset of the value replaced */
    int outcome = ICV_CONVERSION_ERROR;
    size_t error_offset = 0;
    while (pos < size) {
        const unsigned char *in = data + pos;
        size_t in_bytes;
        size_t text_taken = 0;
        if (text) {
            const size_t n = text_values(data + pos, size - pos, values, CALL_VALUES, &text_taken);
            in = (const unsigned char *)values;
            in_bytes = n * ICV_PROCESS_CODE_BYTES;
        } else {
            in_bytes = size - pos < CALL_VALUES * ICV_PROCESS_CODE_BYTES ? size - pos
                                                                         : CALL_VALUES * ICV_PROCESS_CODE_BYTES;
        }
        /* The input offset of the value at index k of the call. */
#define ORIGIN(k) (pos + (text ? text_length_of_values(values, (k)) : ICV_PROCESS_CODE_BYTES * (k)))

        char *inp = (char *)in, *outp = (char *)out + 2 * done;
        size_t inleft = in_bytes, outleft = 2 * (SHORT_RUN_MAX - done);
        const int32_t counted = cd->non_identical_count;
        const size_t got = in_bytes ? loaded_module.iconv(cd, &inp, &inleft, &outp, &outleft) : 0;
        const size_t converted = (in_bytes - inleft) / ICV_PROCESS_CODE_BYTES;
        if (got == ICV_FAILED ? errno != EILSEQ && errno != EINVAL : inleft != 0) return 0;
        if ((in_bytes - inleft) % ICV_PROCESS_CODE_BYTES != 0 || 2 * (SHORT_RUN_MAX - done) - outleft != 2 * converted)
            return 0;
        /* A character without a Unicode counterpart ends the run after it. */
        size_t k = 0;
        while (k < converted && unit_at(out + 2 * (done + k)) != REPLACEMENT_CHARACTER) ++k;
        if ((k < converted) != (cd->non_identical_count != counted)) return 0;
        if (k < converted) {
            first_replaced = ORIGIN(k);
            done += k + 1;
            pos = ORIGIN(k + 1);
            outcome = ICV_CONVERTED;
            break;
        }
        done += converted;
        if (got == ICV_FAILED) {
            /* The module stopped at a value: an illegal one, or an incomplete one at the end. */
            error_offset = ORIGIN(converted);
            break;
        }
#undef ORIGIN
        if (text && text_taken < size - pos && in_bytes < CALL_VALUES * ICV_PROCESS_CODE_BYTES) {
            /* The text stops being whole characters there. */
            error_offset = pos + text_taken;
            break;
        }
        pos += text ? text_taken : in_bytes;
    }
    /* No closing call: the module keeps no shift state, and a call without
     * input writes nothing and changes no field of the descriptor. */
    if (pos == size) outcome = ICV_CONVERTED;

    icv_convert_report *r = &result->report;
    r->outcome = result->outcome = outcome;
    r->error_offset = error_offset;
    r->error[0] = '\0';
    r->characters = 0;
    r->invalid_text_bytes = 0;
    r->incomplete_tails = 0;
    r->bytes_written = 0;
    r->stopped_at_nul = 0;
    r->nul_offset = 0;
    r->irreversible = first_replaced != SIZE_MAX;
    r->first_irreversible_offset = first_replaced != SIZE_MAX ? first_replaced : 0;
    *covered = first_replaced != SIZE_MAX ? pos : size;
    *units = done;
    return 1;
}

int short_run(const unsigned char *data, size_t size, int input, RunResult *result, size_t *covered) {
    if (size > SHORT_RUN_MAX || !enabled[input == ICV_CONVERT_WCHAR]) return 0;
    icv_state cd = fresh;
    /* A unit a value. */
    unsigned char out[2 * SHORT_RUN_MAX];
    size_t units = 0;
    if (!run_on(&cd, data, size, input == ICV_CONVERT_EUCJP, result, covered, out, &units)) return 0;

    unsigned bits = 0;
    for (size_t k = 0; k < units; ++k) bits |= unit_at(out + 2 * k);
    Sink sink;
    memset(&sink, 0, sizeof sink);
    sink.keep = 1;
    if (sink_open(&sink, units, sink_limit_for(bits)) != 0) return -1;
    if (sink_units(&sink, out, units) != 0) {
        sink_release(&sink);
        PyErr_NoMemory();
        return -1;
    }
    result->text = sink_finish(&sink);
    return result->text ? 1 : -1;
}
