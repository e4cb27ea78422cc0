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
    // AVX-512: Foundation, Byte and Word, Vector Length (the 128- and
    // 256-bit forms, with mask registers) and VBMI2 (byte compress).
    bool avx512f = false;
    bool avx512bw = false;
    bool avx512vl = false;
    bool avx512vbmi2 = false;
    bool os_saves_zmm = false;  // OSXSAVE, and XCR0 has the opmask and ZMM state (bits 5 to 7)
};

// AVX2 code may run: the CPU has it, and the operating system saves the
// YMM registers across a context switch.
[[gnu::always_inline]] WUK_UNINSTRUMENTED inline constexpr bool avx2_usable(const CpuFeatures &f) {
    return f.avx && f.avx2 && f.os_saves_ymm;
}

// AVX-512 code with byte masks and byte compress, on vectors of any width,
// may run: the CPU has F, BW, VL and VBMI2, and the operating system saves
// the YMM, opmask and ZMM registers.
[[gnu::always_inline]] WUK_UNINSTRUMENTED inline constexpr bool avx512_vbmi2_usable(const CpuFeatures &f) {
    return f.avx512f && f.avx512bw && f.avx512vl && f.avx512vbmi2 && f.os_saves_ymm && f.os_saves_zmm;
}

// The words of cpuid and XCR0 that the features come from; zero where the
// leaf is beyond the CPU's highest one, and XCR0 zero unless OSXSAVE says
// xgetbv may run.
struct CpuidWords {
    unsigned leaf1_ecx;
    unsigned leaf1_edx;
    unsigned leaf7_ebx;  // subleaf 0
    unsigned xcr0_low;
    unsigned leaf7_ecx;  // subleaf 0
};

// The features as a pure function of those words, so that a test can hand
// it words with any bits set.
[[gnu::always_inline]] WUK_UNINSTRUMENTED inline CpuFeatures features_from(const CpuidWords &w) {
    CpuFeatures f{};
    f.sse2 = (w.leaf1_edx & bit_SSE2) != 0;
    f.popcnt = (w.leaf1_ecx & bit_POPCNT) != 0;
    f.ssse3 = (w.leaf1_ecx & bit_SSSE3) != 0;
    f.avx = (w.leaf1_ecx & bit_AVX) != 0;
    f.os_saves_ymm = (w.leaf1_ecx & bit_OSXSAVE) != 0 && (w.xcr0_low & 6) == 6;
    f.avx2 = (w.leaf7_ebx & bit_AVX2) != 0;
    f.avx512f = (w.leaf7_ebx & bit_AVX512F) != 0;
    f.avx512bw = (w.leaf7_ebx & bit_AVX512BW) != 0;
    f.avx512vl = (w.leaf7_ebx & bit_AVX512VL) != 0;
    f.avx512vbmi2 = (w.leaf7_ecx & bit_AVX512VBMI2) != 0;
    f.os_saves_zmm = (w.leaf1_ecx & bit_OSXSAVE) != 0 && (w.xcr0_low & 0xE0) == 0xE0;
    return f;
}

[[gnu::always_inline]] WUK_UNINSTRUMENTED inline CpuFeatures read_cpu_features() {
    CpuidWords w{};
    unsigned eax, ebx, ecx, edx;
    __cpuid(0, eax, ebx, ecx, edx);
    const unsigned max_leaf = eax;
    if (max_leaf >= 1) {
        __cpuid(1, eax, ebx, ecx, edx);
        w.leaf1_ecx = ecx;
        w.leaf1_edx = edx;
        // xgetbv faults unless the operating system has enabled XSAVE. The
        // asm is volatile so that the compiler keeps it under that test: a
        // plain asm counts as free of effects, and may be hoisted out of it
        // (out of a loop over a table of variants, say).
        if ((ecx & bit_OSXSAVE) != 0) {
            unsigned xcr0_high;
            __asm__ volatile("xgetbv" : "=a"(w.xcr0_low), "=d"(xcr0_high) : "c"(0));
        }
    }
    // Beyond the highest leaf, cpuid answers with another leaf's words.
    if (max_leaf >= 7) {
        __cpuid_count(7, 0, eax, ebx, ecx, edx);
        w.leaf7_ebx = ebx;
        w.leaf7_ecx = ecx;
    }
    return features_from(w);
}

}  // namespace wuk
