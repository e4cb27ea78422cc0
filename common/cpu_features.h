// What the CPU and the operating system support, asked of the CPU directly
// (cpuid, xgetbv). For ifunc resolvers: they run while the dynamic linker
// relocates the object, before anything else of it has run, so these touch
// no data and are not instrumented. The cpuid.h macros are used, not its
// functions: those are ordinary (instrumented) code in a sanitizer build.
#pragma once

#include <cpuid.h>

#if defined(__clang__)
#define WUK_UNINSTRUMENTED __attribute__((no_sanitize("address", "undefined", "thread", "coverage")))
#else
#define WUK_UNINSTRUMENTED __attribute__((no_sanitize("address", "undefined", "thread")))
#endif

namespace wuk {

// cpuid leaf 1's feature words; false when the CPU has no leaf 1.
WUK_UNINSTRUMENTED inline bool cpuid_leaf1(unsigned &ecx, unsigned &edx) {
    unsigned eax, ebx;
    __cpuid(0, eax, ebx, ecx, edx);
    if (eax < 1) return false;
    __cpuid(1, eax, ebx, ecx, edx);
    return true;
}

WUK_UNINSTRUMENTED inline bool cpu_has_sse2() {
    unsigned ecx, edx;
    return cpuid_leaf1(ecx, edx) && (edx & bit_SSE2) != 0;
}

WUK_UNINSTRUMENTED inline bool cpu_has_popcnt() {
    unsigned ecx, edx;
    return cpuid_leaf1(ecx, edx) && (ecx & bit_POPCNT) != 0;
}

// AVX2, with the XMM and YMM registers saved by the operating system
// (XCR0 bits 1 and 2).
WUK_UNINSTRUMENTED inline bool cpu_has_avx2() {
    unsigned eax, ebx, ecx, edx;
    __cpuid(0, eax, ebx, ecx, edx);
    const unsigned max_leaf = eax;
    if (max_leaf < 7) return false;
    __cpuid(1, eax, ebx, ecx, edx);
    if ((ecx & bit_OSXSAVE) == 0 || (ecx & bit_AVX) == 0) return false;
    unsigned xcr0_low, xcr0_high;
    __asm__("xgetbv" : "=a"(xcr0_low), "=d"(xcr0_high) : "c"(0));
    if ((xcr0_low & 6) != 6) return false;
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    return (ebx & bit_AVX2) != 0;
}

}  // namespace wuk
