// Which kernel runs: chosen once, when the object is loaded, by a GNU ifunc
// resolver on a hidden symbol. The resolver runs while the dynamic linker
// relocates the object, before anything else of it has run, so it asks the
// CPU directly (cpuid, xgetbv) and touches no data of the object.
#include <cpuid.h>

#include "ordinary_kernels.h"

// Not instrumented: the resolver runs before any sanitizer or fuzzer runtime
// is set up, and before the relocations its callbacks would go through.
#if defined(__clang__)
#define WUK_UNINSTRUMENTED __attribute__((no_sanitize("address", "undefined", "coverage")))
#else
#define WUK_UNINSTRUMENTED __attribute__((no_sanitize("address", "undefined")))
#endif

namespace wuk {

// The cpuid.h macros, not its functions: those are ordinary (instrumented)
// code in a sanitizer build, and would not be inlined here.
WUK_UNINSTRUMENTED bool cpu_has_sse2() {
    unsigned eax, ebx, ecx, edx;
    __cpuid(0, eax, ebx, ecx, edx);
    if (eax < 1) return false;
    __cpuid(1, eax, ebx, ecx, edx);
    return (edx & bit_SSE2) != 0;
}

WUK_UNINSTRUMENTED bool cpu_has_avx2() {
    unsigned eax, ebx, ecx, edx;
    __cpuid(0, eax, ebx, ecx, edx);
    const unsigned max_leaf = eax;
    if (max_leaf < 7) return false;
    __cpuid(1, eax, ebx, ecx, edx);
    if ((ecx & bit_OSXSAVE) == 0 || (ecx & bit_AVX) == 0) return false;
    // The operating system saves the XMM and YMM registers (XCR0 bits 1, 2).
    unsigned xcr0_low, xcr0_high;
    __asm__("xgetbv" : "=a"(xcr0_low), "=d"(xcr0_high) : "c"(0));
    if ((xcr0_low & 6) != 6) return false;
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    return (ebx & bit_AVX2) != 0;
}

// AVX-512 F, BW and VL, and the operating system saves the opmask and
// ZMM registers besides XMM and YMM (XCR0 bits 1, 2 and 5-7).
WUK_UNINSTRUMENTED bool cpu_has_avx512() {
    unsigned eax, ebx, ecx, edx;
    __cpuid(0, eax, ebx, ecx, edx);
    if (eax < 7) return false;
    __cpuid(1, eax, ebx, ecx, edx);
    if ((ecx & bit_OSXSAVE) == 0) return false;
    unsigned xcr0_low, xcr0_high;
    __asm__("xgetbv" : "=a"(xcr0_low), "=d"(xcr0_high) : "c"(0));
    if ((xcr0_low & 0xE6) != 0xE6) return false;
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    constexpr unsigned kNeeded = bit_AVX512F | bit_AVX512BW | bit_AVX512VL;
    return (ebx & kNeeded) == kNeeded;
}

namespace {
bool always() { return true; }
}  // namespace

const NamedKernel kOrdinaryKernels[kKernelCount] = {
    {"scalar", kernel_scalar, always},
    {"sse2", kernel_sse2, cpu_has_sse2},
    {"avx2", kernel_avx2, cpu_has_avx2},
    {"avx512", kernel_avx512, cpu_has_avx512},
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
