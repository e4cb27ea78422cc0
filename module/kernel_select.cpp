// Which kernel runs: chosen once, when the object is loaded, by a GNU ifunc
// resolver on a hidden symbol. The resolver runs while the dynamic linker
// relocates the object, before anything else of it has run, so it asks the
// CPU directly (cpuid, xgetbv), touches no data of the object and calls
// nothing instrumented (cpu_features.h).
#include "cpu_features.h"
#include "ordinary_kernels.h"

namespace wuk {

namespace {
bool always() { return true; }
}  // namespace

const NamedKernel kOrdinaryKernels[kKernelCount] = {
    {"scalar", kernel_scalar, always},
    {"sse2", kernel_sse2, cpu_has_sse2},
    {"avx2", kernel_avx2, cpu_has_avx2},
};

WUK_UNINSTRUMENTED OrdinaryKernel choose_kernel(CpuFeatures features) {
    if (avx2_usable(features)) return kernel_avx2;
    if (features.sse2) return kernel_sse2;
    return kernel_scalar;
}

}  // namespace wuk

extern "C" {

// Hidden like every name of the module; not static, so that the ifunc
// attribute finds it by its plain name with every compiler.
WUK_UNINSTRUMENTED wuk::OrdinaryKernel wuk_pick_convert_ordinary() {
    return wuk::choose_kernel(wuk::read_cpu_features());
}

size_t wuk_convert_ordinary(const unsigned char *in, unsigned char *out, size_t n, unsigned stops)
    __attribute__((ifunc("wuk_pick_convert_ordinary")));
}
