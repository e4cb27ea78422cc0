// The AVX2 kernels: blocks of 16 values. A block of plain ASCII is narrowed
// in one go, a block of ASCII, kanji and katakana classified on 16 lanes;
// any other block goes as two 8-value blocks, each of which may still go to
// the scalar loop. The two kernels differ only in how a block's kanji are
// looked up: by row and cell after the tests of the fields' ranges, or from
// the table by fields, which spares those tests and the index arithmetic.
#include <immintrin.h>

#include "module/kernel_blocks.h"
#include "module/ordinary_kernels.h"
#include "common/stack_alignment.h"

namespace wuk {
namespace {

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i masked_equal(__m256i v, uint32_t mask, uint32_t want) {
    return _mm256_cmpeq_epi32(_mm256_and_si256(v, _mm256_set1_epi32(static_cast<int>(mask))),
                              _mm256_set1_epi32(static_cast<int>(want)));
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i stop_lanes(__m256i v, const blocks::Probes &p) {
    const __m256i nul = _mm256_cmpeq_epi32(v, _mm256_set1_epi32(static_cast<int>(p.nul)));
    const __m256i i = _mm256_cmpeq_epi32(v, _mm256_set1_epi32(static_cast<int>(p.letter_i)));
    const __m256i n = _mm256_cmpeq_epi32(v, _mm256_set1_epi32(static_cast<int>(p.letter_n)));
    return _mm256_or_si256(nul, _mm256_or_si256(i, n));
}

// 16-bit lanes in 0x21-0x7E.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i in_94_16(__m256i x) {
    return _mm256_and_si256(_mm256_cmpgt_epi16(x, _mm256_set1_epi16(0x20)),
                            _mm256_cmpgt_epi16(_mm256_set1_epi16(0x7F), x));
}

// Four cells looked up by the 16-bit indexes 0-3 of index, in lanes 0-3.
[[gnu::target("avx2"), gnu::always_inline]] inline __m128i four_cells(__m128i index, const uint16_t *table) {
    __m128i cells = _mm_cvtsi32_si128(table[_mm_extract_epi16(index, 0)]);
    cells = _mm_insert_epi16(cells, table[_mm_extract_epi16(index, 1)], 1);
    cells = _mm_insert_epi16(cells, table[_mm_extract_epi16(index, 2)], 2);
    return _mm_insert_epi16(cells, table[_mm_extract_epi16(index, 3)], 3);
}

// The 16 values a (0-7) and b (8-15) narrowed to 16-bit lanes, by the rules
// of blocks::convert_mixed: which are ASCII, which carry the tag of code
// set 1 or 2 (high field 0, and middle field 0 for code set 2), and their
// low field. Narrowing a and b together leaves the lanes in the order a0-3
// b0-3 a4-7 b4-7; they are put in order once, before the store.
struct Lanes16 {
    __m256i ascii, kanji_tag, kana_tag, low;
};

[[gnu::target("avx2"), gnu::always_inline]] inline Lanes16 lanes16(__m256i a, __m256i b) {
    const __m256i seven_bits = _mm256_set1_epi32(kFieldMask);
    return {_mm256_packs_epi32(masked_equal(a, ~kFieldMask, 0), masked_equal(b, ~kFieldMask, 0)),
            _mm256_packs_epi32(masked_equal(a, kTagAndHigh, kTagCodeSet1), masked_equal(b, kTagAndHigh, kTagCodeSet1)),
            _mm256_packs_epi32(masked_equal(a, kTagAndHigh | kMiddleField, kTagCodeSet2),
                               masked_equal(b, kTagAndHigh | kMiddleField, kTagCodeSet2)),
            _mm256_packs_epi32(_mm256_and_si256(a, seven_bits), _mm256_and_si256(b, seven_bits))};
}

// The katakana lanes: the tag of code set 2 and a low field in the kana range.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i kana_lanes(const Lanes16 &l) {
    return _mm256_and_si256(l.kana_tag,
                            _mm256_and_si256(_mm256_cmpgt_epi16(l.low, _mm256_set1_epi16(kKanaLowFirst - 1)),
                                             _mm256_cmpgt_epi16(_mm256_set1_epi16(kKanaLowLast + 1), l.low)));
}

// Whether every lane is ASCII, a kanji or a katakana, and (Checked) none is
// a stop asked for: only then is the block converted whole.
template <bool Checked>
[[gnu::target("avx2"), gnu::always_inline]] inline bool all_lanes_ordinary(__m256i a, __m256i b, const Lanes16 &l,
                                                                            __m256i kanji, __m256i kana,
                                                                            const blocks::Probes &p) {
    __m256i ok = _mm256_or_si256(l.ascii, _mm256_or_si256(kanji, kana));
    if (Checked) ok = _mm256_andnot_si256(_mm256_packs_epi32(stop_lanes(a, p), stop_lanes(b, p)), ok);
    return _mm256_movemask_epi8(ok) == -1;
}

// The block's 16 units, stored in order: ASCII is its own low field,
// katakana its low field moved up, a kanji its cell.
[[gnu::target("avx2"), gnu::always_inline]] inline void store_units(const Lanes16 &l, __m256i kana, __m256i kanji,
                                                                     __m256i cells, unsigned char *out) {
    __m256i u = _mm256_add_epi16(l.low, _mm256_and_si256(kana, _mm256_set1_epi16(static_cast<short>(kKanaToUnicode))));
    u = _mm256_blendv_epi8(u, cells, kanji);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), _mm256_permute4x64_epi64(u, 0xD8));
}

// The cells of the 16 indexes, in four independent chains of lookups.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i sixteen_cells(__m256i index, const uint16_t *table) {
    const __m128i lower = _mm256_castsi256_si128(index);
    const __m128i upper = _mm256_extracti128_si256(index, 1);
    const __m128i c0 = four_cells(lower, table);
    const __m128i c1 = four_cells(_mm_srli_si128(lower, 8), table);
    const __m128i c2 = four_cells(upper, table);
    const __m128i c3 = four_cells(_mm_srli_si128(upper, 8), table);
    return _mm256_set_m128i(_mm_unpacklo_epi64(c2, c3), _mm_unpacklo_epi64(c0, c1));
}

// A block of kanji and katakana, the kanji found by the ranges of their
// fields and, once the whole block is known to be ordinary, looked up by row
// and cell; a cell without a character refuses the block.
template <bool Checked>
[[gnu::target("avx2"), gnu::always_inline]] inline bool convert_cells16(__m256i a, __m256i b, unsigned char *out,
                                                                         const blocks::Probes &p) {
    const Lanes16 l = lanes16(a, b);
    const __m256i middle = _mm256_packs_epi32(_mm256_and_si256(_mm256_srli_epi32(a, 7), _mm256_set1_epi32(kFieldMask)),
                                              _mm256_and_si256(_mm256_srli_epi32(b, 7), _mm256_set1_epi32(kFieldMask)));
    const __m256i kanji = _mm256_and_si256(l.kanji_tag, _mm256_and_si256(in_94_16(middle), in_94_16(l.low)));
    const __m256i kana = kana_lanes(l);
    if (!all_lanes_ordinary<Checked>(a, b, l, kanji, kana, p)) return false;

    __m256i cells = _mm256_setzero_si256();
    if (!_mm256_testz_si256(kanji, kanji)) {
        // Lanes that are not kanji look up cell 0, which exists.
        const __m256i index = _mm256_and_si256(
            kanji, _mm256_add_epi16(
                       _mm256_mullo_epi16(_mm256_sub_epi16(middle, _mm256_set1_epi16(0x21)), _mm256_set1_epi16(kCells)),
                       _mm256_sub_epi16(l.low, _mm256_set1_epi16(0x21))));
        cells = sixteen_cells(index, _wuk_tbl_jisx0208_to_ucs2);
        const __m256i unmapped =
            _mm256_cmpeq_epi16(_mm256_and_si256(kanji, cells), _mm256_set1_epi16(static_cast<short>(kNoCharacter)));
        if (!_mm256_testz_si256(unmapped, unmapped)) return false;
    }
    store_units(l, kana, kanji, cells, out);
    return true;
}

// A block of kanji and katakana, the kanji looked up in the table by
// fields: a value of code set 1 with a high field of 0 reads the entry of
// its two fields, and it is a kanji of the block when that entry is not
// U+FFFD (which both the cells without a character and the fields outside
// 0x21-0x7E hold). Any other lane reads entry 0.
template <bool Checked>
[[gnu::target("avx2"), gnu::always_inline]] inline bool convert_fields16(__m256i a, __m256i b, unsigned char *out,
                                                                          const blocks::Probes &p) {
    const Lanes16 l = lanes16(a, b);
    const __m256i two_fields = _mm256_set1_epi32(kMiddleField | kFieldMask);
    // 14 bits: no saturation in the narrowing.
    const __m256i index = _mm256_and_si256(
        l.kanji_tag, _mm256_packs_epi32(_mm256_and_si256(a, two_fields), _mm256_and_si256(b, two_fields)));
    const __m256i cells = sixteen_cells(index, _wuk_tbl_jisx0208_fields_to_ucs2);
    const __m256i kanji = _mm256_andnot_si256(
        _mm256_cmpeq_epi16(cells, _mm256_set1_epi16(static_cast<short>(kNoCharacter))), l.kanji_tag);
    const __m256i kana = kana_lanes(l);
    if (!all_lanes_ordinary<Checked>(a, b, l, kanji, kana, p)) return false;
    store_units(l, kana, kanji, cells, out);
    return true;
}

// How a block's kanji are looked up: by row and cell, or by fields.
enum class Lookup { kCells, kFields };

template <bool Checked, Lookup L>
[[gnu::target("avx2")]] size_t run_avx2(const unsigned char *in, unsigned char *out, size_t n, unsigned stops) {
    const blocks::Probes p = blocks::probes_for(stops);
    const __m256i high = _mm256_set1_epi32(static_cast<int>(~kFieldMask));
    size_t done = 0;
    while (n - done >= 16) {
        const unsigned char *const at = in + kUnitBytes * done;
        unsigned char *const to = out + 2 * done;
        if (!Checked && n - done >= 32) {
            // 32 values of plain ASCII: one test for both 16-value blocks.
            const __m256i v[4] = {_mm256_loadu_si256(reinterpret_cast<const __m256i *>(at)),
                                  _mm256_loadu_si256(reinterpret_cast<const __m256i *>(at + 32)),
                                  _mm256_loadu_si256(reinterpret_cast<const __m256i *>(at + 64)),
                                  _mm256_loadu_si256(reinterpret_cast<const __m256i *>(at + 96))};
            const __m256i any = _mm256_or_si256(_mm256_or_si256(v[0], v[1]), _mm256_or_si256(v[2], v[3]));
            if (_mm256_testz_si256(any, high) != 0) {
                _mm256_storeu_si256(reinterpret_cast<__m256i *>(to),
                                    _mm256_permute4x64_epi64(_mm256_packs_epi32(v[0], v[1]), 0xD8));
                _mm256_storeu_si256(reinterpret_cast<__m256i *>(to + 32),
                                    _mm256_permute4x64_epi64(_mm256_packs_epi32(v[2], v[3]), 0xD8));
                done += 32;
                continue;
            }
        }
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(at));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(at + 32));
        bool ascii = _mm256_testz_si256(_mm256_or_si256(a, b), high) != 0;
        if (Checked && ascii) {
            const __m256i stop = _mm256_or_si256(stop_lanes(a, p), stop_lanes(b, p));
            ascii = _mm256_testz_si256(stop, stop) != 0;
        }
        if (ascii) {
            // packs works within 128-bit lanes: a0-3 b0-3 a4-7 b4-7, put in order.
            const __m256i units = _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), 0xD8);
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(to), units);
            done += 16;
            continue;
        }
        const bool whole = L == Lookup::kFields ? convert_fields16<Checked>(a, b, to, p)
                                                : convert_cells16<Checked>(a, b, to, p);
        if (whole) {
            done += 16;
            continue;
        }
        // Something in the block the vector tests refuse: as two 8-value
        // blocks, each of which may go to the scalar loop.
        size_t k = blocks::block8_or_scalar<Checked>(at, to, p);
        if (k == 8) k += blocks::block8_or_scalar<Checked>(at + 32, to + 16, p);
        done += k;
        if (k < 16) return done;
    }
    return done + blocks::convert_by_8<Checked>(in + kUnitBytes * done, out + 2 * done, n - done, p);
}

}  // namespace

[[gnu::target("avx2")]] WUK_REALIGN_STACK size_t kernel_avx2(const unsigned char *in, unsigned char *out, size_t n,
                                                         unsigned stops) {
    return stops == 0 ? run_avx2<false, Lookup::kCells>(in, out, n, stops)
                      : run_avx2<true, Lookup::kCells>(in, out, n, stops);
}

[[gnu::target("avx2")]] WUK_REALIGN_STACK size_t kernel_avx2_fields(const unsigned char *in, unsigned char *out,
                                                                size_t n, unsigned stops) {
    return stops == 0 ? run_avx2<false, Lookup::kFields>(in, out, n, stops)
                      : run_avx2<true, Lookup::kFields>(in, out, n, stops);
}

}  // namespace wuk
