// The glibc gconv step: gconv_init fixes the step's charsets and the
// module's descriptor for its variant, on the module that the process
// loaded once from beside this object (process_module.h); gconv converts,
// calls the next step of a chain and re-runs a pass that the next step did
// not take whole. A step from a Unicode form into one of ours goes back
// (convert_back.h).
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
#include "gconv/convert_back.h"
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

// A back step's descriptor and limits, into `to` from the Unicode form.
int back_init(__gconv_step *step, Target from, const Charset &to) {
    if (!back_serves(to.source, to.flags)) {
        errno = EINVAL;
        return __GCONV_NOCONV;
    }
    const icv_module *m = back_module(to.source);
    if (m == nullptr) {
        errno = ELIBACC;
        return __GCONV_NOCONV;
    }
    icv_state descriptor;
    if (!variant_descriptor(*m, to.flags, descriptor)) {
        errno = ELIBBAD;
        return __GCONV_NOCONV;
    }
    void *memory = std::malloc(sizeof(BackStepData));
    if (memory == nullptr) return __GCONV_NOMEM;
    step->__data = new (memory) BackStepData{Direction::back, m, descriptor, back_source(from), to.source};
    step->__min_needed_from = static_cast<int>(facts_of(from).least_bytes);
    step->__max_needed_from = 4;  // a UTF-8 sequence, a surrogate pair, a UCS-4 word
    step->__min_needed_to = static_cast<int>(back_unit_bytes(to.source));
    step->__max_needed_to = static_cast<int>(back_most_bytes(to.source));
    step->__stateful = 1;
    step->__btowc_fct = nullptr;
    return __GCONV_OK;
}

// A back step's call: its target is ours, so it is the last step, and it
// writes into the caller's buffer (or the error handler's).
int back_call(const BackStepData &d, __gconv_step_data *data, const unsigned char **inptrp,
              const unsigned char *inend, unsigned char **outbufstart, size_t *irreversible, int do_flush) {
    if ((data->__flags & __GCONV_IS_LAST) == 0) return __GCONV_ILLEGAL_DESCRIPTOR;
    __mbstate_t &state = *data->__statep;
    if (do_flush == 2) {
        std::memset(&state, 0, sizeof state);
        return __GCONV_OK;
    }
    const unsigned char none = 0;
    const unsigned char *in = do_flush ? &none : *inptrp;
    const unsigned char *end = do_flush ? &none : inend;
    unsigned char *&out = outbufstart != nullptr ? *outbufstart : data->__outbuf;
    BackPass p{in, end, out, data->__outbufend, load_back_held(state),
               (data->__flags & __GCONV_IGNORE_ERRORS) != 0, 0};
    const int status = convert_back_pass(d, p);
    if (!do_flush) *inptrp = p.in;
    out = p.out;
    store_back_held(state, p.held);
    if (irreversible != nullptr) *irreversible += p.irreversible;
    return do_flush && status == __GCONV_EMPTY_INPUT ? __GCONV_OK : status;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int gconv_init(__gconv_step *step) {
    // A step from a Unicode form into one of ours goes back. Restoring
    // steps into anything but UTF-16LE are listed for glibc's cache only
    // (see gconv-modules), and so is restoring into process code: they fail
    // here, with EINVAL for iconv(1) to report an unsupported pair.
    Charset charset;
    const TargetName *from = find_target(step->__from_name);
    if (from != nullptr && find_charset(step->__to_name, charset)) return back_init(step, from->target, charset);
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
    auto *d = new (memory)
        StepData{Direction::forward, m, m->illegal, m->non_identical, descriptor, charset.source, target->target};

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
    // The module stays: it is the process's (process_module.h). Either
    // kind of data is plain.
    if (step->__data == nullptr) return;
    std::free(step->__data);
    step->__data = nullptr;
}

__attribute__((visibility("default"))) int gconv(__gconv_step *step, __gconv_step_data *data,
                                                 const unsigned char **inptrp, const unsigned char *inend,
                                                 unsigned char **outbufstart, size_t *irreversible, int do_flush,
                                                 int consume_incomplete) {
    if (direction_of(step->__data) == Direction::back)
        return back_call(*static_cast<const BackStepData *>(step->__data), data, inptrp, inend, outbufstart,
                         irreversible, do_flush);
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
