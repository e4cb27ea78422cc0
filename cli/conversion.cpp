// A run from start to finish: the converter set up for the request, the
// input read in its form, the report completed.
#include "conversion.h"

#include <algorithm>
#include <new>

#include "converter.h"
#include "input_readers.h"

namespace icvconv {

const char *find_module_helpers(const icv_module &module, ModuleHelpers &helpers) {
    helpers.get_eucwchar = reinterpret_cast<decltype(helpers.get_eucwchar)>(icv_host_symbol(&module, "__get_eucwchar"));
    if (helpers.get_eucwchar == nullptr) return "__get_eucwchar";
    helpers.illegal = reinterpret_cast<decltype(helpers.illegal)>(icv_host_symbol(&module, "__icv_illegal"));
    if (helpers.illegal == nullptr) return "__icv_illegal";
    helpers.invalid = reinterpret_cast<decltype(helpers.invalid)>(icv_host_symbol(&module, "__icv_invalid"));
    if (helpers.invalid == nullptr) return "__icv_invalid";
    return nullptr;
}

ConversionReport convert_stream(const ConversionRequest &request) {
    Converter c;
    c.module = request.module;
    c.helpers = request.helpers;
    c.flags = request.flags;
    c.string_mode = request.string_mode;
    // The least the loops need: room for a hex form's lookahead and more in
    // the unit buffer, for the largest output of one value in the output.
    BufferSizes sizes = request.sizes;
    sizes.read = std::max<size_t>(sizes.read, 1);
    sizes.units = std::max<size_t>(sizes.units / kUnitBytes * kUnitBytes, 32);
    sizes.output = std::max(sizes.output, kUnitBytes * kMaxOutputPerInputByte);

    try {
        init_units(c.units, c.string_mode ? sizes.string_limit : sizes.units, c.string_mode);
        c.out.data.assign(sizes.output, 0);
    } catch (const std::bad_alloc &) {
        c.report.outcome = Outcome::resource_error;
        c.report.error = "out of memory";
        return c.report;
    }
    c.out.write = request.write;

    c.cd = c.module->open_attr(static_cast<int>(c.flags), nullptr);
    if (c.cd == ICV_OPEN_FAILED) {
        c.report.outcome = Outcome::resource_error;
        c.report.error = "cannot open a conversion descriptor";
        return c.report;
    }

    if (request.input == InputForm::eucjp) read_eucjp_text(c, request.read, sizes.read);
    else read_process_code(c, request.read, sizes.read);

    // Whatever happened, what was converted is written.
    if (c.report.outcome != Outcome::write_error && !flush_output(c.out) &&
        c.report.outcome == Outcome::converted)
        c.report.outcome = Outcome::write_error;

    c.report.characters = c.consumed / kUnitBytes;
    c.report.non_identical = static_cast<uint32_t>(c.cd->non_identical_count) + c.string_count;
    c.report.bytes_written = c.out.flushed;
    c.module->close(c.cd);
    return c.report;
}

}  // namespace icvconv
