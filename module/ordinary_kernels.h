// The kernels of the fast run. Each converts ordinary values from in to
// UTF-16LE units at out, at most n, and stops at the first value that is not
// ordinary (or is one of the stops asked for); it returns how many it
// converted and writes exactly that many units. They differ only in speed:
// the scalar one is the reference the others are tested against, and the
// fallback on CPUs without the vector units.
#pragma once

#include <cstddef>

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

}  // namespace wuk

// The kernel this CPU runs best, chosen once when the object is loaded.
extern "C" size_t wuk_convert_ordinary(const unsigned char *in, unsigned char *out, size_t n, unsigned stops);
