// The public entry points: the defaults, and the choice between the
// one-worker run and the parallel engine.
#include "icv_convert.h"

#include "one_worker.h"
#include "parallel_convert.h"

using namespace icv_front;

extern "C" void icv_convert_default_options(icv_convert_options *options) {
    *options = icv_convert_options{};
    options->jobs = 1;
}

extern "C" int icv_convert_stream(const icv_module *module, const icv_convert_options *options, icv_read_fn read,
                                  icv_write_fn write, void *context, icv_convert_report *report) {
    // A one-shot call sees the whole input: string mode keeps to one worker.
    if (!options->string_mode && worker_count(options->jobs) > 1)
        return convert_in_parallel(*module, *options, read, write, context, *report);
    RunBuffers none;
    return convert_one_worker(none, *module, *options, read, write, context, *report);
}
