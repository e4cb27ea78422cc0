// The public entry points: the defaults, and the choice between the
// one-worker run and the parallel engine.
#include "wuk-iconv/icv_convert.h"

#include "front/one_worker.h"
#include "front/parallel_convert.h"

using namespace icv_front;

extern "C" void icv_convert_default_options(icv_convert_options *options) {
    *options = icv_convert_options{};
    options->jobs = 1;
    options->output = ICV_CONVERT_UTF16LE;
}

namespace {

// What was converted but not written after a write failure depends on how
// the output was buffered: the counts of conversion are not reported then,
// so that they are the same under every number of workers and claim no
// output that was not written.
void clear_unwritten_counts(icv_convert_report &report) {
    if (report.outcome != ICV_WRITE_ERROR) return;
    report.characters = report.irreversible = report.invalid_text_bytes = report.incomplete_tails = 0;
    report.first_irreversible_offset = 0;
}

}  // namespace

extern "C" int icv_convert_stream(const icv_module *module, const icv_convert_options *options, icv_read_fn read,
                                  icv_write_fn write, void *context, icv_convert_report *report) {
    // A one-shot call sees the whole input: string mode keeps to one worker.
    if (!options->string_mode && worker_count(options->jobs) > 1) {
        convert_in_parallel(*module, *options, read, write, context, *report);
    } else if (options->string_mode) {
        // A string grows its buffer to its own size: not kept.
        RunBuffers none;
        convert_one_worker(none, *module, *options, read, write, context, *report);
    } else {
        // The buffers of this thread's last streaming run, of the sizes its
        // options asked for, kept for its next: a short input then costs no
        // allocation (nor the page faults of fresh buffers). They live until
        // the thread ends.
        thread_local RunBuffers kept;
        convert_one_worker(kept, *module, *options, read, write, context, *report);
    }
    clear_unwritten_counts(*report);
    return report->outcome;
}
