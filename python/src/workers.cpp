// The number of workers a large input is encoded on: the host library's
// count for every CPU this process may run on.
#include "python/src/workers.h"

#include "front/parallel_convert.h"

extern "C" unsigned encode_workers(void) { return icv_front::worker_count(0); }
