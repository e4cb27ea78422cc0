// The fast run's kernel as chosen from the CPU's feature bits, and the
// choice the load-time resolver makes on the CPU the test runs on. The test
// command runs this under emulated CPUs and sets WUK_EXPECT_KERNEL to the
// kernel each must get, so a resolver that picks a kernel the CPU cannot
// run, or one below the best it can, fails there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "cpu_features.h"
#include "ordinary_kernels.h"

namespace {

std::string kernel_name(wuk::OrdinaryKernel k) {
    for (const wuk::NamedKernel &named : wuk::kOrdinaryKernels)
        if (named.convert == k) return named.name;
    return "an unknown kernel";
}

TEST(KernelChoice, FollowsTheFeatureBits) {
    struct Case {
        const char *what;
        wuk::CpuFeatures features;  // sse2, popcnt, avx, avx2, os_saves_ymm
        const char *kernel;
    };
    const Case cases[] = {
        {"nothing", {false, false, false, false, false}, "scalar"},
        {"no SSE2 (Pentium III)", {false, false, false, false, true}, "scalar"},
        {"AVX2 without SSE2 or the OS's support", {false, true, true, true, false}, "scalar"},
        {"SSE2 (Core 2)", {true, false, false, false, false}, "sse2"},
        {"SSE2 and POPCNT", {true, true, false, false, false}, "sse2"},
        {"AVX without AVX2", {true, true, true, false, true}, "sse2"},
        {"AVX2 without the OS saving YMM", {true, true, true, true, false}, "sse2"},
        {"AVX2 without AVX", {true, true, false, true, true}, "sse2"},
        {"AVX2 with the OS's support", {true, true, true, true, true}, "avx2"},
        {"AVX2 with the OS's support, no POPCNT", {true, false, true, true, true}, "avx2"},
    };
    for (const Case &c : cases) EXPECT_EQ(kernel_name(wuk::choose_kernel(c.features)), c.kernel) << c.what;
}

// The resolver's choice here: the one named by WUK_EXPECT_KERNEL when set,
// else the best kernel this CPU supports (the table lists them from the
// plainest up).
TEST(KernelChoice, ResolverPicksForThisCpu) {
    const std::string picked = kernel_name(wuk_pick_convert_ordinary());
    if (const char *expected = std::getenv("WUK_EXPECT_KERNEL")) {
        EXPECT_EQ(picked, expected);
        return;
    }
    std::string best;
    for (const wuk::NamedKernel &named : wuk::kOrdinaryKernels)
        if (named.supported()) best = named.name;
    EXPECT_EQ(picked, best);
}

}  // namespace
