// A run from start to finish: the module's helpers found and its builder
// checked, the buffers set up, the input read in its form, the report
// completed.
#include "icv_convert.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "module_calls.h"
#include "parallel_convert.h"
#include "readers.h"
#include "run.h"
#include "text_decoder.h"
#include "wuk_iconv.h"

using namespace icv_front;

namespace {

constexpr size_t kDefaultRead = 64 * 1024;
constexpr size_t kDefaultUnits = 256 * 1024;
constexpr size_t kDefaultOutput = 128 * 1024;
constexpr size_t kDefaultStringLimit = 32u << 20;

// Looks the helpers up; returns the name of the first one missing, or null.
const char *find_module_helpers(const icv_module &module, ModuleHelpers &helpers) {
    helpers.get_eucwchar = reinterpret_cast<decltype(helpers.get_eucwchar)>(icv_host_symbol(&module, "__get_eucwchar"));
    if (helpers.get_eucwchar == nullptr) return "__get_eucwchar";
    helpers.illegal = reinterpret_cast<decltype(helpers.illegal)>(icv_host_symbol(&module, "__icv_illegal"));
    if (helpers.illegal == nullptr) return "__icv_illegal";
    helpers.invalid = reinterpret_cast<decltype(helpers.invalid)>(icv_host_symbol(&module, "__icv_invalid"));
    if (helpers.invalid == nullptr) return "__icv_invalid";
    return nullptr;
}

bool setup(Run &r, const icv_convert_options &o) {
    if (const char *missing = find_module_helpers(*r.module, r.helpers)) {
        char what[ICV_CONVERT_ERROR_MAX];
        std::snprintf(what, sizeof what, "%.400s: the module does not export %s", r.module->path, missing);
        return fail(r, ICV_RESOURCE_ERROR, 0, what);
    }
    const bool text = o.input == ICV_CONVERT_EUCJP;
    if (text && !builder_agrees(r.helpers.get_eucwchar)) {
        char what[ICV_CONVERT_ERROR_MAX];
        std::snprintf(what, sizeof what, "%.400s: __get_eucwchar builds values other than eucJP process code",
                      r.module->path);
        return fail(r, ICV_RESOURCE_ERROR, 0, what);
    }
    const RunBufferSizes sizes = run_buffer_sizes(o);
    const size_t limit = o.string_limit ? o.string_limit : kDefaultStringLimit;
    r.string_limit = limit / kUnitBytes * kUnitBytes;
    try {
        init_units(r.units, r.string_mode ? r.string_limit : sizes.units, r.string_mode, text);
        r.out.data.reuse_or_allocate(sizes.output);
    } catch (const std::bad_alloc &) {
        return fail(r, ICV_RESOURCE_ERROR, 0, "out of memory");
    }
    r.cd = r.module->open_attr(static_cast<int>(r.flags), nullptr);
    if (r.cd == ICV_OPEN_FAILED) {
        r.cd = nullptr;
        return fail(r, ICV_RESOURCE_ERROR, 0, "cannot open a conversion descriptor");
    }
    return true;
}

// The bytes asked of each read.
size_t read_size(const icv_convert_options &o) {
    const size_t asked = o.read_size ? o.read_size : o.input == ICV_CONVERT_EUCJP ? kDefaultRead : kDefaultUnits;
    return std::max<size_t>(std::min<size_t>(asked, ICV_CONVERT_READ_MAX), 1);
}

}  // namespace

RunBufferSizes icv_front::run_buffer_sizes(const icv_convert_options &o) {
    // The least the loops need: room for a hex form's lookahead and more in
    // the unit buffer, for the largest output of one value in the output.
    RunBufferSizes sizes;
    sizes.units = std::max<size_t>((o.unit_size ? o.unit_size : kDefaultUnits) / kUnitBytes * kUnitBytes, 32);
    sizes.output = std::max(o.output_size ? o.output_size : kDefaultOutput, kLeastOutput);
    sizes.text = o.input == ICV_CONVERT_EUCJP ? text_buffer_bytes(read_size(o)) : 0;
    return sizes;
}

extern "C" void icv_convert_default_options(icv_convert_options *options) {
    *options = icv_convert_options{};
    options->jobs = 1;
}

extern "C" int icv_convert_stream(const icv_module *module, const icv_convert_options *options, icv_read_fn read,
                                  icv_write_fn write, void *context, icv_convert_report *report) {
    // Several workers, progress reports and reading in place are built on the
    // run below.
    if (options->progress != nullptr || options->read_at != nullptr || (options->jobs != 1 && !options->string_mode))
        return convert_in_parallel(*module, *options, read, write, context, *report);
    RunBuffers none;
    return convert_keeping_buffers(none, *module, *options, read, write, context, *report);
}

int icv_front::convert_keeping_buffers(RunBuffers &kept, const icv_module &m, const icv_convert_options &o,
                                       icv_read_fn read, icv_write_fn write, void *context,
                                       icv_convert_report &result) {
    const icv_module *module = &m;
    const icv_convert_options *options = &o;
    Run r;
    r.units.bytes = std::move(kept.units);
    r.out.data = std::move(kept.output);
    r.text = std::move(kept.text);
    r.module = module;
    r.flags = options->flags;
    r.string_mode = options->string_mode != 0;
    r.read = read;
    r.context = context;
    r.out.write = write;
    r.out.context = context;
    if (setup(r, *options)) {
        // Process code is read straight into the unit buffer, a block at a time.
        const bool text = options->input == ICV_CONVERT_EUCJP;
        if (text) read_eucjp_text(r, read_size(*options));
        else read_process_code_stream(r, read_size(*options));
        // Whatever happened, what was converted is written.
        if (r.report.outcome != ICV_WRITE_ERROR && !flush_output(r.out) && r.report.outcome == ICV_CONVERTED)
            r.report.outcome = ICV_WRITE_ERROR;
    }
    r.report.characters = r.consumed / kUnitBytes;
    if (r.cd != nullptr) {
        r.report.irreversible = static_cast<uint32_t>(r.cd->non_identical_count) + r.string_count;
        module->close(r.cd);
    }
    r.report.bytes_written = r.out.flushed;
    result = r.report;
    kept.units = std::move(r.units.bytes);
    kept.output = std::move(r.out.data);
    kept.text = std::move(r.text);
    return result.outcome;
}
