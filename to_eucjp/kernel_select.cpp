// Which kernel of the fast run this module runs: chosen once, when the
// object is loaded, by a GNU ifunc resolver on a hidden symbol. The
// resolver runs while the dynamic linker relocates the object, so it asks
// the CPU directly, touches no data of the object and calls nothing
// instrumented (common/cpu_features.h). A file of its own: a caller that
// sees the ifunc's definition would take its address in a way the i386
// linker refuses.
#include "common/cpu_features.h"
#include "from_unicode/entry_points.h"
#include "from_unicode/run_kernels.h"
#include "to_eucjp/text_target.h"

extern "C" {

// Not static, so that the ifunc attribute finds it by its plain name.
WUK_UNINSTRUMENTED wuk::RunKernel wuk_pick_run_kernel() {
    return wuk::choose<wuk::kRunKernels<wuk::EucjpText>>(wuk::read_cpu_features());
}

void wuk_best_run_kernel(wuk::Cursors *c, unsigned stops) __attribute__((ifunc("wuk_pick_run_kernel")));
}
