// Which kernel runs: chosen once, when the object is loaded, by a GNU ifunc
// resolver on a hidden symbol. The resolver runs while the dynamic linker
// relocates the object, before anything else of it has run, so it asks the
// CPU directly (cpuid, xgetbv), touches no data of the object and calls
// nothing instrumented (cpu_features.h).
#include "common/cpu_features.h"
#include "module/ordinary_kernels.h"

extern "C" {

// Hidden like every name of the module; not static, so that the ifunc
// attribute finds it by its plain name with every compiler.
WUK_UNINSTRUMENTED wuk::OrdinaryKernel wuk_pick_ordinary_kernel() {
    return wuk::choose<wuk::kOrdinaryKernels>(wuk::read_cpu_features());
}

size_t wuk_best_ordinary_kernel(const unsigned char *in, unsigned char *out, size_t n, unsigned stops)
    __attribute__((ifunc("wuk_pick_ordinary_kernel")));
}
