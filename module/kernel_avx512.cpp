// The AVX-512 kernel: blocks of 16 values in one zmm register. Every lane
// is classified at once into mask bits (ASCII, JIS X 0208 cell, katakana,
// stop); the kanji cells are gathered and katakana computed. A block whose
// lanes all pass is narrowed and stored whole; any other goes to the scalar
// loop, so unusual but ordinary values (JIS X 0212, 8-bit values, ASCII
// with unexamined bits set) cost a scalar block, never a different answer.
// The last partial block is loaded and stored under a mask up to its first
// refused lane, where the scalar loop takes over.
//
// Not picked by the resolver: on the AMD EPYC it was measured on, which
// splits a zmm operation in two, it is slower than the AVX2 kernel.
// GCC 12 takes the intrinsics' deliberately undefined vectors for
// uninitialized ones.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

#include "kernel_blocks.h"

namespace wuk {
namespace {

// Lanes whose value v has (v & mask) == want.
[[gnu::target("avx512f,avx512bw,avx512vl"), gnu::always_inline]] inline __mmask16 masked_equal(__m512i v, uint32_t mask, uint32_t want) {
    return _mm512_cmpeq_epi32_mask(_mm512_and_si512(v, _mm512_set1_epi32(static_cast<int>(mask))),
                                   _mm512_set1_epi32(static_cast<int>(want)));
}

// Lanes of x in first to first + count - 1.
[[gnu::target("avx512f,avx512bw,avx512vl"), gnu::always_inline]] inline __mmask16 in_range(__m512i x, int first, int count) {
    return _mm512_cmplt_epu32_mask(_mm512_sub_epi32(x, _mm512_set1_epi32(first)), _mm512_set1_epi32(count));
}

[[gnu::target("avx512f,avx512bw,avx512vl"), gnu::always_inline]] inline __mmask16 stop_lanes(__m512i v, const blocks::Probes &p) {
    return _mm512_cmpeq_epi32_mask(v, _mm512_set1_epi32(static_cast<int>(p.nul))) |
           _mm512_cmpeq_epi32_mask(v, _mm512_set1_epi32(static_cast<int>(p.letter_i))) |
           _mm512_cmpeq_epi32_mask(v, _mm512_set1_epi32(static_cast<int>(p.letter_n)));
}

// The JIS X 0208 cells at index, in the lanes of kanji (0 elsewhere). The
// table holds 16-bit cells; the dword gathered is the aligned pair holding
// the cell, so that no read passes the table's end (it has an even number
// of cells), and the odd cell of a pair is its upper half.
[[gnu::target("avx512f,avx512bw,avx512vl"), gnu::always_inline]] inline __m512i gather_cells(__m512i index, __mmask16 kanji) {
    static_assert(kCells * kCells % 2 == 0);
    const void *table = _wuk_tbl_jisx0208_to_ucs2;
    const __m512i pairs =
        _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), kanji, _mm512_srli_epi32(index, 1), table, 4);
    const __m512i shift = _mm512_slli_epi32(_mm512_and_si512(index, _mm512_set1_epi32(1)), 4);
    return _mm512_and_si512(_mm512_srlv_epi32(pairs, shift), _mm512_set1_epi32(0xFFFF));
}

// The lanes of block v that are ordinary by the vector tests, and in u
// the UTF-16 units of those lanes.
template <bool Checked>
[[gnu::target("avx512f,avx512bw,avx512vl"), gnu::always_inline]] inline __mmask16 classify(__m512i v, const blocks::Probes &p, __m512i &u) {
    constexpr uint32_t kTagAndHigh = kTagMask | 0x7Fu << 14;
    const __m512i seven_bits = _mm512_set1_epi32(0x7F);
    const __m512i low = _mm512_and_si512(v, seven_bits);
    const __m512i middle = _mm512_and_si512(_mm512_srli_epi32(v, 7), seven_bits);

    const __mmask16 ascii = _mm512_cmplt_epu32_mask(v, _mm512_set1_epi32(0x80));
    const __mmask16 kanji = masked_equal(v, kTagAndHigh, kTagCodeSet1) & in_range(middle, 0x21, 94) &
                            in_range(low, 0x21, 94);
    // Katakana 0x21-0x5F (EUC A1-DF).
    const __mmask16 kana = masked_equal(v, kTagAndHigh | 0x7Fu << 7, kTagCodeSet2) & in_range(low, 0x21, 0x5F - 0x20);
    __mmask16 ok = ascii | kanji | kana;
    if (Checked) ok &= static_cast<__mmask16>(~stop_lanes(v, p));

    // ASCII is its own low field; katakana is U+FF61 on from 0x21.
    u = _mm512_mask_add_epi32(low, kana, low, _mm512_set1_epi32(0xFF61 - 0x21));
    if (kanji != 0) {
        const __m512i index = _mm512_add_epi32(
            _mm512_mullo_epi32(_mm512_sub_epi32(middle, _mm512_set1_epi32(0x21)), _mm512_set1_epi32(kCells)),
            _mm512_sub_epi32(low, _mm512_set1_epi32(0x21)));
        const __m512i cells = gather_cells(index, kanji);
        // A cell without a character ends the run.
        ok &= static_cast<__mmask16>(~_mm512_mask_cmpeq_epi32_mask(kanji, cells, _mm512_set1_epi32(kNoCharacter)));
        u = _mm512_mask_mov_epi32(u, kanji, cells);
    }
    return ok;
}

// Fewer than 16 values, loaded and stored under a mask (the lanes masked
// off are neither read nor written): the ordinary prefix by the vector
// tests, then the scalar loop from the first lane they refuse.
template <bool Checked>
[[gnu::target("avx512f,avx512bw,avx512vl")]] size_t convert_tail(const unsigned char *in, unsigned char *out, size_t n, const blocks::Probes &p) {
    const __mmask16 live = static_cast<__mmask16>((1u << n) - 1);
    __m512i u;
    const __mmask16 ok = classify<Checked>(_mm512_maskz_loadu_epi32(live, in), p, u) & live;
    const unsigned prefix = static_cast<unsigned>(__builtin_ctz(~static_cast<unsigned>(ok)));
    _mm256_mask_storeu_epi16(out, static_cast<__mmask16>((1u << prefix) - 1), _mm512_cvtepi32_epi16(u));
    if (prefix == n) return n;
    return prefix + blocks::scalar_part<Checked>(in + kUnitBytes * prefix, out + 2 * prefix, n - prefix, p);
}

template <bool Checked>
[[gnu::target("avx512f,avx512bw,avx512vl")]] size_t run_avx512(const unsigned char *in, unsigned char *out, size_t n, unsigned stops) {
    const blocks::Probes p = blocks::probes_for(stops);
    const __m512i high = _mm512_set1_epi32(~0x7F);
    size_t done = 0;
    while (n - done >= 16) {
        const unsigned char *const at = in + kUnitBytes * done;
        unsigned char *const to = out + 2 * done;
        if (!Checked && n - done >= 32) {
            // 32 values of plain ASCII: one test for two blocks.
            const __m512i a = _mm512_loadu_si512(at);
            const __m512i b = _mm512_loadu_si512(at + 64);
            if (_mm512_test_epi32_mask(_mm512_or_si512(a, b), high) == 0) {
                _mm256_storeu_si256(reinterpret_cast<__m256i *>(to), _mm512_cvtepi32_epi16(a));
                _mm256_storeu_si256(reinterpret_cast<__m256i *>(to + 32), _mm512_cvtepi32_epi16(b));
                done += 32;
                continue;
            }
        }
        const __m512i v = _mm512_loadu_si512(at);
        if (!Checked && _mm512_test_epi32_mask(v, high) == 0) {
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(to), _mm512_cvtepi32_epi16(v));
            done += 16;
            continue;
        }
        __m512i u;
        if (classify<Checked>(v, p, u) == 0xFFFF) {
            // Whole blocks are stored plainly: a masked store costs far more
            // on some CPUs.
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(to), _mm512_cvtepi32_epi16(u));
            done += 16;
            continue;
        }
        // A lane the vector tests refuse: the scalar loop over the block,
        // which converts that value too if it is ordinary after all.
        const size_t k = blocks::scalar_part<Checked>(at, to, 16, p);
        done += k;
        if (k < 16) return done;
    }
    if (done == n) return done;
    return done + convert_tail<Checked>(in + kUnitBytes * done, out + 2 * done, n - done, p);
}

}  // namespace

[[gnu::target("avx512f,avx512bw,avx512vl")]] WUK_REALIGN_STACK size_t kernel_avx512(const unsigned char *in,
                                                                                   unsigned char *out, size_t n,
                                                                                   unsigned stops) {
    return stops == 0 ? run_avx512<false>(in, out, n, stops) : run_avx512<true>(in, out, n, stops);
}

}  // namespace wuk
