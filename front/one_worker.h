// The one-worker run: a whole stream converted on the calling thread as it
// arrives, on the module's helpers, builder check and descriptor as its load
// found them (icv_host.h), with the buffers set up. icv_convert_stream runs it for one worker; the parallel
// engine runs it for each piece and for what it leaves to the calling thread.
#pragma once

#include <cstddef>

#include "wuk-iconv/icv_convert_types.h"
#include "wuk-iconv/icv_host.h"
#include "front/run.h"

namespace icv_front {

// A run's buffers kept for the next run: a worker converting piece after
// piece allocates them once (and the allocator does not hand pages back to
// the system, and fault them in again, for every piece).
struct RunBuffers {
    RawBytes units, output, text, encoded;
};

// The sizes of the buffers a streaming run takes under the given options
// (text 0 for process code, encoded 0 for UTF-16LE output), so that a
// caller can hand them in ready.
struct RunBufferSizes {
    size_t units, output, text, encoded;
};
RunBufferSizes run_buffer_sizes(const icv_convert_options &options);

// The bytes asked of each read.
size_t read_size(const icv_convert_options &options);

// What fails a run before its first read, whatever its input: a helper the
// module lacks, or options it refuses. True with the message in `what`;
// `helpers` gets those the module has.
bool refusal(const icv_module &module, const icv_convert_options &options, ModuleHelpers &helpers,
             char (&what)[ICV_CONVERT_ERROR_MAX]);

// Converts the stream with one worker, whatever options.jobs says. The
// buffers come from `kept` when they have the sizes the options ask for,
// and are left there. With options.read_at the input is read in order
// through it until it returns 0, whatever options.input_size says (read is
// not called). With options.progress, progress
// is told before each read the input whose output has all been written.
// piece_ends_input: as Run::piece_ends_input (null: a run over the stream).
int convert_one_worker(RunBuffers &kept, const icv_module &module, const icv_convert_options &options,
                       icv_read_fn read, icv_write_fn write, void *context, icv_convert_report &report,
                       const bool *piece_ends_input = nullptr);

}  // namespace icv_front
