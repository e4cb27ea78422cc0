// The one-worker run: setup, the reads (through read or read_at, with
// progress and the module's count taken between them), the report.
#include "front/one_worker.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "front/input_forms.h"
#include "front/module_calls.h"
#include "front/output_form.h"
#include "front/readers.h"
#include "eucjp/text_decoder.h"
#include "wuk-iconv/wuk_iconv.h"

namespace icv_front {
namespace {

constexpr size_t kDefaultRead = 64 * 1024;
constexpr size_t kDefaultUnits = 256 * 1024;
constexpr size_t kDefaultOutput = 128 * 1024;
constexpr size_t kDefaultStringLimit = 32u << 20;

// The helpers as the load found them; returns the name of the first one
// the run needs and the module lacks, or null. The way back builds no
// process code and hands the module only illegal bytes of UTF-8.
const char *find_module_helpers(const icv_module &module, bool unicode, ModuleHelpers &helpers) {
    helpers.get_eucwchar = module.get_eucwchar;
    if (helpers.get_eucwchar == nullptr && !unicode) return "__get_eucwchar";
    helpers.illegal = module.illegal;
    if (helpers.illegal == nullptr) return "__icv_illegal";
    helpers.invalid = module.invalid;
    if (helpers.invalid == nullptr && !unicode) return "__icv_invalid";
    helpers.non_identical = module.non_identical;
    return nullptr;
}

// The run's descriptor: a copy of the one the load opened, given the flags
// by the module, in `own`; else (a module that could not open one at load)
// one the module opens, which the run closes.
icv_state *open_descriptor(const icv_module &module, uint32_t flags, icv_state &own) {
    if (!module.has_initial) return module.open_attr(static_cast<int>(flags), nullptr);
    own = module.initial;
    int behavior = static_cast<int>(flags);
    return module.iconvctl(&own, CTL_SET_BEHAVIOR, &behavior) == 0 ? &own : ICV_OPEN_FAILED;
}

bool setup(Run &r, const icv_convert_options &o, icv_state &own_descriptor) {
    char what[ICV_CONVERT_ERROR_MAX];
    if (refusal(*r.module, o, r.helpers, what)) return fail(r, ICV_RESOURCE_ERROR, 0, what);
    const bool text = o.input == ICV_CONVERT_EUCJP;
    const RunBufferSizes sizes = run_buffer_sizes(o);
    const size_t limit = o.string_limit ? o.string_limit : kDefaultStringLimit;
    r.string_limit = limit / kUnitBytes * kUnitBytes;
    try {
        init_units(r.units, r.string_mode ? r.string_limit : sizes.units, r.string_mode, text);
        r.out.data.reuse_or_allocate(sizes.output);
        if (sizes.encoded > 0) r.out.encoded.reuse_or_allocate(sizes.encoded);
        else r.out.encoded = RawBytes();
    } catch (const std::bad_alloc &) {
        return fail(r, ICV_RESOURCE_ERROR, 0, "out of memory");
    }
    r.cd = open_descriptor(*r.module, r.flags, own_descriptor);
    if (r.cd == ICV_OPEN_FAILED) {
        r.cd = nullptr;
        return fail(r, ICV_RESOURCE_ERROR, 0, "cannot open a conversion descriptor");
    }
    return true;
}

// What the run's reads go through: the caller's read or read_at, with the
// count taken and progress told before each.
struct Feed {
    Run &run;
    const icv_convert_options &options;
    icv_read_fn read;
    void *context;
    uint64_t delivered = 0;
};

ssize_t feed_read(void *context, unsigned char *buffer, size_t size) {
    Feed &f = *static_cast<Feed *>(context);
    take_count(f.run);
    // Everything delivered before this read has been converted and written
    // (a held-back character or hex form aside).
    if (f.options.progress != nullptr) f.options.progress(f.context, f.delivered);
    // input_size is only a hint: read_at is read on to its end, where it returns 0.
    const ssize_t got = f.options.read_at != nullptr ? f.options.read_at(f.context, f.delivered, buffer, size)
                                                     : f.read(f.context, buffer, size);
    if (got > 0) f.delivered += static_cast<uint64_t>(got);
    return got;
}

}  // namespace

size_t read_size(const icv_convert_options &o) {
    const size_t asked = o.read_size ? o.read_size : o.input == ICV_CONVERT_WCHAR ? kDefaultUnits : kDefaultRead;
    return std::max<size_t>(std::min<size_t>(asked, ICV_CONVERT_READ_MAX), 1);
}

bool refusal(const icv_module &module, const icv_convert_options &o, ModuleHelpers &helpers,
             char (&what)[ICV_CONVERT_ERROR_MAX]) {
    const InputFacts *input = find_input_form(o.input);
    if (input == nullptr) {
        std::snprintf(what, sizeof what, "unknown input form");
        return true;
    }
    if (const char *missing = find_module_helpers(module, input->from_unicode, helpers)) {
        std::snprintf(what, sizeof what, "%.400s: the module does not export %s", module.path, missing);
        return true;
    }
    const char *refused = nullptr;
    OutputForm form;
    if (!find_output_form(o, form)) refused = "unknown output form";
    else if (!wuk_utf8::form_takes(form, o.flags))
        refused = "restoring hex forms writes raw bytes, which UTF-8 output cannot hold";
    else if (input->from_unicode && o.output != ICV_CONVERT_UTF16LE)
        refused = "from Unicode the output is the module's bytes as it writes them (ICV_CONVERT_UTF16LE)";
    else if (input->from_unicode && o.string_mode) refused = "string mode converts EUC-JP input only";
    if (refused != nullptr) {
        std::snprintf(what, sizeof what, "%s", refused);
        return true;
    }
    if (o.input == ICV_CONVERT_EUCJP && !module.eucjp_builder) {
        std::snprintf(what, sizeof what, "%.400s: __get_eucwchar builds values other than eucJP process code",
                      module.path);
        return true;
    }
    return false;
}

RunBufferSizes run_buffer_sizes(const icv_convert_options &o) {
    // The least the loops need: room for a hex form's lookahead and more in
    // the unit buffer, for the largest output of one value in the output.
    // From Unicode the input block is read into the text buffer, and no
    // process code is held.
    RunBufferSizes sizes;
    const bool unicode = from_unicode(o.input);
    sizes.units =
        unicode ? 0 : std::max<size_t>((o.unit_size ? o.unit_size : kDefaultUnits) / kUnitBytes * kUnitBytes, 32);
    sizes.output = std::max(o.output_size ? o.output_size : kDefaultOutput, kLeastOutput);
    sizes.text = unicode                          ? unicode_buffer_bytes(read_size(o))
                 : o.input == ICV_CONVERT_EUCJP ? text_buffer_bytes(read_size(o))
                                                : 0;
    sizes.encoded = writes_utf8(o) ? utf8_room(sizes.output) : 0;
    return sizes;
}

int convert_one_worker(RunBuffers &kept, const icv_module &module, const icv_convert_options &options,
                       icv_read_fn read, icv_write_fn write, void *context, icv_convert_report &result,
                       const bool *piece_ends_input) {
    Run r;
    icv_state own_descriptor;
    Feed feed{r, options, read, context};
    r.units.bytes = std::move(kept.units);
    r.out.data = std::move(kept.output);
    r.text = std::move(kept.text);
    r.out.encoded = std::move(kept.encoded);
    r.module = &module;
    r.flags = options.flags;
    r.string_mode = options.string_mode != 0;
    r.read = feed_read;
    r.context = &feed;
    r.input_ends = options.input_ends != 0;
    r.piece_ends_input = piece_ends_input;
    r.out.write = write;
    r.out.context = context;
    if (setup(r, options, own_descriptor)) {
        // Process code is read straight into the unit buffer, a block at a time.
        const InputFacts &input = *find_input_form(options.input);
        if (input.from_unicode) read_unicode(r, read_size(options), input.source);
        else if (options.input == ICV_CONVERT_EUCJP) read_eucjp_text(r, read_size(options));
        else read_process_code_stream(r, read_size(options));
        // Whatever happened, what was converted is written.
        if (r.report.outcome != ICV_WRITE_ERROR && !flush_output(r.out) && r.report.outcome == ICV_CONVERTED)
            r.report.outcome = ICV_WRITE_ERROR;
        // Half a unit left over cannot be encoded; the module writes whole
        // units unless restoring, which UTF-8 output refuses.
        if (r.report.outcome == ICV_CONVERTED && r.out.used != 0)
            fail(r, ICV_RESOURCE_ERROR, 0, "the module wrote half a UTF-16 unit, which UTF-8 output cannot hold");
    }
    r.report.characters = from_unicode(options.input) ? r.characters : r.consumed / kUnitBytes;
    if (r.cd != nullptr) {
        take_count(r);
        r.report.irreversible = r.irreversible + r.string_count;
        if (r.cd != &own_descriptor) module.close(r.cd);
    }
    r.report.bytes_written = r.out.flushed;
    r.report.input_read = feed.delivered;
    result = r.report;
    kept.units = std::move(r.units.bytes);
    kept.output = std::move(r.out.data);
    kept.text = std::move(r.text);
    kept.encoded = std::move(r.out.encoded);
    return result.outcome;
}

}  // namespace icv_front
