// Which kernel runs: chosen once, when the object is loaded, by a GNU ifunc
// resolver on a hidden symbol. The resolver runs while the dynamic linker
// relocates the object, before anything else of it has run, so it asks the
// CPU directly (cpuid, xgetbv) and touches no data of the object.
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

}  // namespace wuk

extern "C" {

// Hidden like every name of the module; not static, so that the ifunc
// attribute finds it by its plain name with every compiler.
WUK_UNINSTRUMENTED wuk::OrdinaryKernel wuk_pick_convert_ordinary() {
    if (wuk::cpu_has_avx2()) return wuk::kernel_avx2;
    if (wuk::cpu_has_sse2()) return wuk::kernel_sse2;
    return wuk::kernel_scalar;
}

size_t wuk_convert_ordinary(const unsigned char *in, unsigned char *out, size_t n, unsigned stops)
    __attribute__((ifunc("wuk_pick_convert_ordinary")));
}
