// The kernels of the fast run, for each target. They differ only in speed:
// the scalar one is the reference the others are tested against, and the
// fallback on CPUs without the vector units. Each module chooses one when
// it is loaded (its iconv.cpp: an ifunc resolver on cpuid).
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

#include "common/stack_alignment.h"
#include "common/variants.h"
#include "from_unicode/fast_run.h"

namespace wuk {

// 16 units with SSE2: the ASCII ones from the first on, up to the first
// that is not ASCII or is a stop, narrowed to AsciiBytes each (1: the byte;
// 4: the byte as a little-endian value).
template <size_t AsciiBytes>
struct Sse2AsciiBlocks {
    static_assert(AsciiBytes == 1 || AsciiBytes == 4);
    static constexpr size_t kUnits = 16;

    static void put_ascii(unsigned char byte, unsigned char *out) {
        out[0] = byte;
        for (size_t k = 1; k < AsciiBytes; ++k) out[k] = 0;
    }

    [[gnu::target("sse2"), gnu::always_inline]] static inline size_t convert(const unsigned char *in,
                                                                             unsigned char *out, unsigned stops) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 16));
        const __m128i zero = _mm_setzero_si128();
        const __m128i not_ascii = _mm_set1_epi16(static_cast<short>(0xFF80));
        __m128i good_a = _mm_cmpeq_epi16(_mm_and_si128(a, not_ascii), zero);
        __m128i good_b = _mm_cmpeq_epi16(_mm_and_si128(b, not_ascii), zero);
        if ((stops & kStopAtNul) != 0) {
            good_a = _mm_andnot_si128(_mm_cmpeq_epi16(a, zero), good_a);
            good_b = _mm_andnot_si128(_mm_cmpeq_epi16(b, zero), good_b);
        }
        if ((stops & kStopAtLetters) != 0) {
            const __m128i i = _mm_set1_epi16(static_cast<short>(kIllegalPrefix[0]));
            const __m128i n = _mm_set1_epi16(static_cast<short>(kNonIdenticalPrefix[0]));
            good_a = _mm_andnot_si128(_mm_or_si128(_mm_cmpeq_epi16(a, i), _mm_cmpeq_epi16(a, n)), good_a);
            good_b = _mm_andnot_si128(_mm_or_si128(_mm_cmpeq_epi16(b, i), _mm_cmpeq_epi16(b, n)), good_b);
        }
        const auto good = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(good_a, good_b)));
        if (good != 0xFFFF) {
            // The good units before the first that is not, one by one: no
            // byte beyond them is written.
            const auto taken = static_cast<size_t>(__builtin_ctz(~good));
            for (size_t j = 0; j < taken; ++j) put_ascii(in[kUtf16UnitBytes * j], out + AsciiBytes * j);
            return taken;
        }
        if constexpr (AsciiBytes == 1) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_packus_epi16(a, b));
        } else {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi16(a, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 16), _mm_unpackhi_epi16(a, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 32), _mm_unpacklo_epi16(b, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 48), _mm_unpackhi_epi16(b, zero));
        }
        return kUnits;
    }
};

template <typename Target>
void run_kernel_scalar(Cursors *c, unsigned stops) {
    run_units<Target, NoBlocks>(*c, stops);
}

template <typename Target>
[[gnu::target("sse2")]] WUK_REALIGN_STACK void run_kernel_sse2(Cursors *c, unsigned stops) {
    run_units<Target, Sse2AsciiBlocks<Target::kAsciiBytes>>(*c, stops);
}

// Every kernel, by name, from the plainest up; the choice at load time is
// the last one the CPU runs (variants.h).
using NamedRunKernel = Variant<RunKernel>;
template <typename Target>
inline constexpr NamedRunKernel kRunKernels[] = {
    {"scalar", run_kernel_scalar<Target>, 0},
    {"sse2", run_kernel_sse2<Target>, kSse2},
};

}  // namespace wuk
