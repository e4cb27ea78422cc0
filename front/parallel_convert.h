// A stream converted by several workers (engine.h tells how), with the
// same output, outcome, message, offsets and counts as one worker.
#pragma once

#include <cstddef>

#include "wuk-iconv/icv_convert_types.h"
#include "wuk-iconv/icv_host.h"

namespace icv_front {

// The most input a piece holds.
inline constexpr size_t kDefaultPieceBytes = 256 * 1024;

// The workers `jobs` asks for: itself, or one per CPU this process may run
// on for 0; at least 1, at most ICV_CONVERT_JOBS_MAX.
unsigned worker_count(unsigned jobs);

// icv_convert_stream for more than one worker (string mode and one worker
// run on the calling thread). piece_bytes: the most input a piece holds, 0
// for kDefaultPieceBytes; tests make it tiny so that pieces end everywhere.
int convert_in_parallel(const icv_module &module, const icv_convert_options &options, icv_read_fn read,
                        icv_write_fn write, void *context, icv_convert_report &report, size_t piece_bytes = 0);

}  // namespace icv_front
