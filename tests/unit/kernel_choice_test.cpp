// The fast run's kernel as chosen from the CPU's feature bits, and the
// choice the load-time resolver makes on the CPU the test runs on
// (WUK_EXPECT_KERNEL under the emulated CPUs of the test command).
// ctest-labels: cpu_paths
#include <gtest/gtest.h>

#include "module/ordinary_kernels.h"
#include "tests/support/variant_choice.h"

namespace {

TEST(KernelChoice, FollowsTheFeatureBits) {
    const ChoiceCase cases[] = {
        {"nothing", {false, false, false, false, false, false}, "scalar"},
        {"no SSE2 (Pentium III)", {false, false, false, false, true, false}, "scalar"},
        {"AVX2 without SSE2 or the OS's support", {false, true, true, true, false, false}, "scalar"},
        {"SSE2 (Core 2)", {true, false, false, false, false, false}, "sse2"},
        {"SSE2 and POPCNT", {true, true, false, false, false, false}, "sse2"},
        {"AVX without AVX2", {true, true, true, false, true, false}, "sse2"},
        {"AVX2 without the OS saving YMM", {true, true, true, true, false, false}, "sse2"},
        {"AVX2 without AVX", {true, true, false, true, true, false}, "sse2"},
        {"AVX2 with the OS's support", {true, true, true, true, true, false}, "avx2_fields"},
        {"AVX2 with the OS's support, no POPCNT", {true, false, true, true, true, false}, "avx2_fields"},
    };
    expect_choices<wuk::kOrdinaryKernels>(cases);
}

TEST(KernelChoice, ResolverPicksForThisCpu) {
    expect_resolver_pick<wuk::kOrdinaryKernels>(wuk_pick_ordinary_kernel(), "WUK_EXPECT_KERNEL");
}

}  // namespace
