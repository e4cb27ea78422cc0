// Which block decoder runs: chosen once, when the program is loaded, by a
// GNU ifunc resolver. The resolver runs while the dynamic linker relocates
// the program, before anything else of it has run, so it asks the CPU
// directly (cpuid, xgetbv) and touches no data.
#include <cpuid.h>

#include "text_decoders.h"

// Not instrumented: the resolver runs before any sanitizer or fuzzer runtime
// is set up, and before the relocations its callbacks would go through.
#if defined(__clang__)
#define ICV_UNINSTRUMENTED __attribute__((no_sanitize("address", "undefined", "coverage")))
#else
#define ICV_UNINSTRUMENTED __attribute__((no_sanitize("address", "undefined")))
#endif

namespace icv_front {

Decoded decode_text_scalar(const unsigned char *text, size_t n, unsigned char *out, size_t room) {
    return decode_text(text, n, out, room);
}

// The cpuid.h macros, not its functions: those are ordinary (instrumented)
// code in a sanitizer build, and would not be inlined here.
ICV_UNINSTRUMENTED bool text_cpu_has_sse2() {
    unsigned eax, ebx, ecx, edx;
    __cpuid(0, eax, ebx, ecx, edx);
    if (eax < 1) return false;
    __cpuid(1, eax, ebx, ecx, edx);
    return (edx & bit_SSE2) != 0;
}

ICV_UNINSTRUMENTED bool text_cpu_has_avx2() {
    unsigned eax, ebx, ecx, edx;
    __cpuid(0, eax, ebx, ecx, edx);
    const unsigned max_leaf = eax;
    if (max_leaf < 7) return false;
    __cpuid(1, eax, ebx, ecx, edx);
    if ((ecx & bit_OSXSAVE) == 0 || (ecx & bit_AVX) == 0 || (ecx & bit_POPCNT) == 0) return false;
    // The operating system saves the XMM and YMM registers (XCR0 bits 1, 2).
    unsigned xcr0_low, xcr0_high;
    __asm__("xgetbv" : "=a"(xcr0_low), "=d"(xcr0_high) : "c"(0));
    if ((xcr0_low & 6) != 6) return false;
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    return (ebx & bit_AVX2) != 0;
}

namespace {
bool always() { return true; }
}  // namespace

const NamedTextDecoder kTextDecoders[kTextDecoderCount] = {
    {"scalar", decode_text_scalar, always},
    {"sse2", decode_text_sse2, text_cpu_has_sse2},
    {"avx2", decode_text_avx2, text_cpu_has_avx2},
};

}  // namespace icv_front

extern "C" {

// Not static, so that the ifunc attribute finds it by its plain name with
// every compiler.
ICV_UNINSTRUMENTED __attribute__((visibility("hidden"))) icv_front::TextDecoder icv_pick_decode_text() {
    if (icv_front::text_cpu_has_avx2()) return icv_front::decode_text_avx2;
    if (icv_front::text_cpu_has_sse2()) return icv_front::decode_text_sse2;
    return icv_front::decode_text_scalar;
}

icv_front::Decoded icv_decode_text_best(const unsigned char *text, size_t n, unsigned char *out, size_t room)
    __attribute__((ifunc("icv_pick_decode_text")));
}
