// The AVX2 kernel: blocks of 16 values. A block of plain ASCII is narrowed
// in one go; any other block goes as two 8-value blocks, each of which may
// still go to the scalar loop.
#include <immintrin.h>

#include "kernel_blocks.h"

namespace wuk {
namespace {

template <bool Checked>
[[gnu::target("avx2")]] size_t run_avx2(const unsigned char *in, unsigned char *out, size_t n, unsigned stops) {
    const blocks::Probes p = blocks::probes_for(stops);
    const __m256i high = _mm256_set1_epi32(~0x7F);
    size_t done = 0;
    while (n - done >= 16) {
        const unsigned char *const at = in + kUnitBytes * done;
        unsigned char *const to = out + 2 * done;
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(at));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(at + 32));
        bool ascii = _mm256_testz_si256(_mm256_or_si256(a, b), high) != 0;
        if (Checked && ascii) {
            const __m256i nul = _mm256_set1_epi32(static_cast<int>(p.nul));
            const __m256i i = _mm256_set1_epi32(static_cast<int>(p.letter_i));
            const __m256i l = _mm256_set1_epi32(static_cast<int>(p.letter_n));
            const __m256i stop = _mm256_or_si256(
                _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi32(a, nul), _mm256_cmpeq_epi32(b, nul)),
                                _mm256_or_si256(_mm256_cmpeq_epi32(a, i), _mm256_cmpeq_epi32(b, i))),
                _mm256_or_si256(_mm256_cmpeq_epi32(a, l), _mm256_cmpeq_epi32(b, l)));
            ascii = _mm256_testz_si256(stop, stop) != 0;
        }
        if (ascii) {
            // packs works within 128-bit lanes: a0-3 b0-3 a4-7 b4-7, put in order.
            const __m256i units = _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), 0xD8);
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(to), units);
            done += 16;
            continue;
        }
        size_t k = blocks::block8_or_scalar<Checked>(at, to, p);
        if (k == 8) k += blocks::block8_or_scalar<Checked>(at + 32, to + 16, p);
        done += k;
        if (k < 16) return done;
    }
    if (n - done >= 8) {
        const size_t k = blocks::block8_or_scalar<Checked>(in + kUnitBytes * done, out + 2 * done, p);
        done += k;
        if (k < 8) return done;
    }
    return done + blocks::scalar_part<Checked>(in + kUnitBytes * done, out + 2 * done, n - done, p);
}

}  // namespace

// Realigns the stack for 32-bit callers that keep only 4-byte alignment.
[[gnu::target("avx2"), gnu::force_align_arg_pointer]] size_t kernel_avx2(const unsigned char *in, unsigned char *out,
                                                                         size_t n, unsigned stops) {
    return stops == 0 ? run_avx2<false>(in, out, n, stops) : run_avx2<true>(in, out, n, stops);
}

}  // namespace wuk
