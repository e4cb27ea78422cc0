// The glibc gconv step: gconv_init fixes the step's charsets and the
// module's descriptor for its variant, on the module that the process
// loaded once from beside this object (process_module.h); gconv converts,
// calls the next step of a chain and re-runs a pass that the next step did
// not take whole.
//
// A step is shared by every iconv_t and thread that opens the same pair,
// and glibc frees nothing per iconv_t, so a call keeps its state in the
// mbstate_t of its step data: the character whose output was begun and
// not finished (convert.h).
#include <gconv.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "gconv/convert.h"
#include "gconv/next_step.h"
#include "gconv/process_module.h"

using namespace wuk_gconv;

namespace {

// The module's descriptor for the variant's flags: a copy of the one the
// load opened, given the flags by the module. The step keeps it, and each
// call copies it again.
bool variant_descriptor(const icv_module &module, uint32_t flags, icv_state &descriptor) {
    descriptor = module.initial;
    int behavior = static_cast<int>(flags);
    return module.iconvctl(&descriptor, CTL_SET_BEHAVIOR, &behavior) == 0;
}

int call_next(__gconv_step *step, __gconv_step_data *data, const unsigned char **in, const unsigned char *end,
              size_t *irreversible, int do_flush, int consume_incomplete) {
    const __gconv_fct next = next_step_function(step + 1);
    return next(step + 1, data + 1, in, end, nullptr, irreversible, do_flush, consume_incomplete);
}

// A call with input: the conversion of [*inptrp, inend) after the rest
// held, into the caller's buffer when this step is the last, else into
// this step's buffer and on through the next step.
int convert_call(const StepData &d, __gconv_step *step, __gconv_step_data *data, const unsigned char **inptrp,
                 const unsigned char *inend, unsigned char **outbufstart, size_t *irreversible,
                 int consume_incomplete) {
    const bool last = (data->__flags & __GCONV_IS_LAST) != 0;
    const bool ignore = (data->__flags & __GCONV_IGNORE_ERRORS) != 0;
    __mbstate_t &state = *data->__statep;

    // The last step, or a call for an error handler: one pass into the
    // buffer. Restored raw bytes can stand only in the caller's own
    // UTF-16LE output; glibc may chain the direct step on, and then forms
    // stay as they are.
    if (last || outbufstart != nullptr) {
        unsigned char *&out = outbufstart != nullptr ? *outbufstart : data->__outbuf;
        Pass p{*inptrp, inend, out, data->__outbufend, load_held(state), ignore, last, 0};
        const int status = convert_pass(d, p);
        *inptrp = p.in;
        out = p.out;
        store_held(state, p.held);
        if (irreversible != nullptr) *irreversible += p.irreversible;
        return status;
    }

    // Not last: a pass into this step's buffer, then the next step over it.
    // Each character the module writes gives at least one byte in any
    // target, so the rest of the chain takes no more characters than the
    // caller's room has bytes: a pass no longer than that spares converting
    // a whole buffer only to convert it again up to where the chain stopped.
    const __gconv_step_data *final = data;
    while ((final->__flags & __GCONV_IS_LAST) == 0) ++final;
    unsigned char *pass_end = data->__outbufend;
    if (final->__outbuf != nullptr) {
        constexpr size_t kSlackUnits = 16;
        const size_t room = static_cast<size_t>(final->__outbufend - final->__outbuf);
        const size_t most = facts_of(d.target).most_bytes;
        if (room + kSlackUnits < static_cast<size_t>(pass_end - data->__outbuf) / most)
            pass_end = data->__outbuf + (room + kSlackUnits) * most;
    }
    for (;;) {
        const Held round_held = load_held(state);
        Pass p{*inptrp, inend, data->__outbuf, pass_end, round_held, ignore, false, 0};
        int status = convert_pass(d, p);

        if (p.out > data->__outbuf) {
            const unsigned char *taken = data->__outbuf;
            const int result = call_next(step, data, &taken, p.out, irreversible, 0, consume_incomplete);
            if (result != __GCONV_EMPTY_INPUT) {
                if (taken != p.out) {
                    // The next step stopped inside this pass's output: the
                    // pass again, with the output ending where it stopped,
                    // so that the input and the rest held stand exactly for
                    // what it took.
                    p = Pass{*inptrp, inend, data->__outbuf, const_cast<unsigned char *>(taken), round_held,
                             ignore, false, 0};
                    convert_pass(d, p);
                }
                status = result;
            } else if (status == __GCONV_FULL_OUTPUT) {
                status = __GCONV_OK;
            }
        }
        *inptrp = p.in;
        store_held(state, p.held);
        if (irreversible != nullptr) *irreversible += p.irreversible;
        if (status != __GCONV_OK) return status;
    }
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int gconv_init(__gconv_step *step) {
    // Steps into these charsets are listed for glibc's cache only (see
    // gconv-modules), and so are restoring steps into anything but
    // UTF-16LE: find_charset does not know INTERNAL as a source, so they
    // fail here, with EINVAL for iconv(1) to report an unsupported pair.
    Charset charset;
    const TargetName *target = find_target(step->__to_name);
    if (!find_charset(step->__from_name, charset) || target == nullptr ||
        !wuk_utf8::form_takes(target->target, charset.flags)) {
        errno = EINVAL;
        return __GCONV_NOCONV;
    }
    // Loaded and checked by the first gconv_init of the process only.
    // iconv(3) reports any refusal as EINVAL; iconv(1) shows errno as it is,
    // so it is set to say that the module beside this object is missing or
    // unusable rather than left as whatever an earlier call made it.
    const icv_module *m = process_module();
    if (m == nullptr) {
        errno = ELIBACC;
        return __GCONV_NOCONV;
    }
    icv_state descriptor;
    if (!variant_descriptor(*m, charset.flags, descriptor)) {
        errno = ELIBBAD;
        return __GCONV_NOCONV;
    }
    void *memory = std::malloc(sizeof(StepData));
    if (memory == nullptr) return __GCONV_NOMEM;
    auto *d = new (memory) StepData{*m, m->illegal, m->non_identical, descriptor, charset.source, target->target};

    const bool text = charset.source == Source::text;
    step->__data = d;
    step->__min_needed_from = text ? 1 : ICV_PROCESS_CODE_BYTES;
    step->__max_needed_from = text ? 3 : ICV_PROCESS_CODE_BYTES;
    // One unit of the target: a character that needs more is begun and
    // finished by later calls.
    step->__min_needed_to = static_cast<int>(facts_of(target->target).least_bytes);
    step->__max_needed_to = static_cast<int>(facts_of(target->target).most_bytes);
    // The rest of a begun character is kept between calls.
    step->__stateful = 1;
    step->__btowc_fct = nullptr;
    return __GCONV_OK;
}

__attribute__((visibility("default"))) void gconv_end(__gconv_step *step) {
    // The module stays: it is the process's (process_module.h).
    auto *d = static_cast<StepData *>(step->__data);
    if (d == nullptr) return;
    std::free(d);
    step->__data = nullptr;
}

__attribute__((visibility("default"))) int gconv(__gconv_step *step, __gconv_step_data *data,
                                                 const unsigned char **inptrp, const unsigned char *inend,
                                                 unsigned char **outbufstart, size_t *irreversible, int do_flush,
                                                 int consume_incomplete) {
    const StepData &d = *static_cast<const StepData *>(step->__data);
    const bool last = (data->__flags & __GCONV_IS_LAST) != 0;

    // A reset without an output buffer drops the rest held; the rest of the
    // chain is reset too.
    if (do_flush == 2) {
        std::memset(data->__statep, 0, sizeof *data->__statep);
        return last ? __GCONV_OK : call_next(step, data, nullptr, nullptr, irreversible, do_flush, consume_incomplete);
    }
    // A reset with one first writes the rest held, as a call with no input.
    if (do_flush) {
        const unsigned char none = 0;
        const unsigned char *in = &none;
        const int status = convert_call(d, step, data, &in, &none, nullptr, irreversible, consume_incomplete);
        if (status != __GCONV_EMPTY_INPUT) return status;
        return last ? __GCONV_OK : call_next(step, data, nullptr, nullptr, irreversible, do_flush, consume_incomplete);
    }
    return convert_call(d, step, data, inptrp, inend, outbufstart, irreversible, consume_incomplete);
}

}  // extern "C"
