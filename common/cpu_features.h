// What the CPU and the operating system support, asked of the CPU directly
// (cpuid, xgetbv), for ifunc resolvers. A resolver runs while the dynamic
// linker relocates its object, before anything of it has run, a sanitizer's
// runtime included: it must touch no data of the object and run no
// instrumented code. So a resolver reads the features with
// read_cpu_features, which is inlined into it by force and uses the cpuid.h
// macros (inline asm, where the cpuid.h functions are ordinary, instrumented
// code), and picks with a pure function of the features, so that the choice
// can be tested with any features. The resolver and the functions it calls
// are WUK_UNINSTRUMENTED.
#pragma once

#include <cpuid.h>

// No sanitizer's code in the function: GCC's no_sanitize("thread") drops
// ThreadSanitizer's entry and exit hooks too, clang's keeps them, and only
// disable_sanitizer_instrumentation drops every hook there.
#if defined(__clang__)
#define WUK_UNINSTRUMENTED \
    __attribute__((no_sanitize("address", "undefined", "thread", "coverage"), disable_sanitizer_instrumentation))
#else
#define WUK_UNINSTRUMENTED __attribute__((no_sanitize("address", "undefined", "thread")))
#endif

namespace wuk {

// The feature bits the resolvers choose by, as cpuid and XCR0 report them.
struct CpuFeatures {
    bool sse2;
    bool popcnt;
    bool avx;
    bool avx2;
    bool os_saves_ymm;  // OSXSAVE, and XCR0 has the XMM and YMM state (bits 1 and 2)
    bool ssse3;
};

// AVX2 code may run: the CPU has it, and the operating system saves the
// YMM registers across a context switch.
[[gnu::always_inline]] WUK_UNINSTRUMENTED inline bool avx2_usable(const CpuFeatures &f) {
    return f.avx && f.avx2 && f.os_saves_ymm;
}

[[gnu::always_inline]] WUK_UNINSTRUMENTED inline CpuFeatures read_cpu_features() {
    CpuFeatures f{};
    unsigned eax, ebx, ecx, edx;
    __cpuid(0, eax, ebx, ecx, edx);
    const unsigned max_leaf = eax;
    if (max_leaf < 1) return f;
    __cpuid(1, eax, ebx, ecx, edx);
    f.sse2 = (edx & bit_SSE2) != 0;
    f.popcnt = (ecx & bit_POPCNT) != 0;
    f.ssse3 = (ecx & bit_SSSE3) != 0;
    f.avx = (ecx & bit_AVX) != 0;
    // xgetbv faults unless the operating system has enabled XSAVE.
    if ((ecx & bit_OSXSAVE) != 0) {
        unsigned xcr0_low, xcr0_high;
        __asm__("xgetbv" : "=a"(xcr0_low), "=d"(xcr0_high) : "c"(0));
        f.os_saves_ymm = (xcr0_low & 6) == 6;
    }
    if (max_leaf >= 7) {
        __cpuid_count(7, 0, eax, ebx, ecx, edx);
        f.avx2 = (ebx & bit_AVX2) != 0;
    }
    return f;
}

// For the tables of variants, which say what this CPU can run.
WUK_UNINSTRUMENTED inline bool cpu_has_sse2() { return read_cpu_features().sse2; }
WUK_UNINSTRUMENTED inline bool cpu_has_popcnt() { return read_cpu_features().popcnt; }
WUK_UNINSTRUMENTED inline bool cpu_has_avx2() { return avx2_usable(read_cpu_features()); }

}  // namespace wuk
