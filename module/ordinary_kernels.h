// The kernels of the fast run. Each converts ordinary values from in to
// UTF-16LE units at out, at most n, and stops at the first value that is not
// ordinary (or is one of the stops asked for); it returns how many it
// converted and writes exactly that many units. They differ only in speed:
// the scalar one is the reference the others are tested against, and the
// fallback on CPUs without the vector units.
#pragma once

#include <cstddef>

#include "module/ordinary_values.h"
#include "common/variants.h"

namespace wuk {

using OrdinaryKernel = size_t (*)(const unsigned char *in, unsigned char *out, size_t n, unsigned stops);

size_t kernel_scalar(const unsigned char *in, unsigned char *out, size_t n, unsigned stops);
// 8-value blocks.
size_t kernel_sse2(const unsigned char *in, unsigned char *out, size_t n, unsigned stops);
// 16-value blocks; the kanji of a block looked up one by one by row and cell.
size_t kernel_avx2(const unsigned char *in, unsigned char *out, size_t n, unsigned stops);
// 16-value blocks; the kanji looked up one by one in the table by fields.
size_t kernel_avx2_fields(const unsigned char *in, unsigned char *out, size_t n, unsigned stops);

// Every kernel, by name, from the plainest up; the choice at load time is
// the last one the CPU runs (variants.h). With AVX2 that is avx2_fields,
// the fastest on the benchmark's texts.
using NamedKernel = Variant<OrdinaryKernel>;
inline constexpr NamedKernel kOrdinaryKernels[] = {
    {"scalar", kernel_scalar, 0},
    {"sse2", kernel_sse2, kSse2},
    // Never chosen (avx2_fields follows it): the benchmark's baseline for what the table by fields gains.
    {"avx2", kernel_avx2, kAvx2},
    {"avx2_fields", kernel_avx2_fields, kAvx2},
};

}  // namespace wuk

extern "C" {
// The kernel this CPU runs best, chosen once when the object is loaded.
size_t wuk_best_ordinary_kernel(const unsigned char *in, unsigned char *out, size_t n, unsigned stops);
// Its resolver: choose<kOrdinaryKernels> of the features this CPU reports. The tests
// call it to see the choice made on the CPU they run on.
wuk::OrdinaryKernel wuk_pick_ordinary_kernel();
}
