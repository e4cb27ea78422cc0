// The kernels of the fast run. Each converts ordinary values from in to
// UTF-16LE units at out, at most n, and stops at the first value that is not
// ordinary (or is one of the stops asked for); it returns how many it
// converted and writes exactly that many units. They differ only in speed:
// the scalar one is the reference the others are tested against, and the
// fallback on CPUs without the vector units.
#pragma once

#include <cstddef>

#include "cpu_features.h"
#include "ordinary_values.h"

namespace wuk {

using OrdinaryKernel = size_t (*)(const unsigned char *in, unsigned char *out, size_t n, unsigned stops);

size_t kernel_scalar(const unsigned char *in, unsigned char *out, size_t n, unsigned stops);
// 8-value blocks.
size_t kernel_sse2(const unsigned char *in, unsigned char *out, size_t n, unsigned stops);
// 16-value blocks.
size_t kernel_avx2(const unsigned char *in, unsigned char *out, size_t n, unsigned stops);

// Every kernel, by name, for the tests and the benchmark; supported() tells
// whether this CPU can run it.
struct NamedKernel {
    const char *name;
    OrdinaryKernel convert;
    bool (*supported)();
};
inline constexpr size_t kKernelCount = 3;
extern const NamedKernel kOrdinaryKernels[kKernelCount];

// The kernel for a CPU with these features: AVX2 where the CPU has it and
// the operating system saves its registers, else SSE2, else scalar.
OrdinaryKernel choose_kernel(CpuFeatures features);

}  // namespace wuk

extern "C" {
// The kernel this CPU runs best, chosen once when the object is loaded.
size_t wuk_convert_ordinary(const unsigned char *in, unsigned char *out, size_t n, unsigned stops);
// Its resolver: choose_kernel of the features this CPU reports. The tests
// call it to see the choice made on the CPU they run on.
wuk::OrdinaryKernel wuk_pick_convert_ordinary();
}
