// The AVX2 kernels: blocks of 16 values. A block of plain ASCII is narrowed
// in one go, a block of ASCII, kanji and katakana classified on 16 lanes;
// any other block goes as two 8-value blocks, each of which may still go to
// the scalar loop. The kernels differ only in how a block's kanji are
// looked up: one cell at a time, by two 8-lane gathers, or one cell at a
// time from the table by fields, which spares the tests of the fields'
// ranges and the index arithmetic.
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
[[gnu::target("avx2"), gnu::always_inline]] inline __m128i four_cells(__m128i index,
                                                                      const uint16_t *table = _wuk_tbl_jisx0208_to_ucs2) {
    __m128i cells = _mm_cvtsi32_si128(table[_mm_extract_epi16(index, 0)]);
    cells = _mm_insert_epi16(cells, table[_mm_extract_epi16(index, 1)], 1);
    cells = _mm_insert_epi16(cells, table[_mm_extract_epi16(index, 2)], 2);
    return _mm_insert_epi16(cells, table[_mm_extract_epi16(index, 3)], 3);
}

// The cells of the 16-bit indexes of index where kanji is set, 0xFFFD where
// it is not, in the lanes of index. A gather of 32 bits at table + 2 x index
// reads the cell in its low half and the next cell in its high half; the
// last cell has no next one, so it is not gathered, and its lane gets 0xFFFD
// too: a block with it goes to the scalar loop, which reads the cell alone.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i gathered_cells(__m256i index, __m256i kanji) {
    const int *table = reinterpret_cast<const int *>(_wuk_tbl_jisx0208_to_ucs2);
    const __m256i take = _mm256_andnot_si256(_mm256_cmpeq_epi16(index, _mm256_set1_epi16(kCells * kCells - 1)), kanji);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i none = _mm256_set1_epi32(kNoCharacter);
    // Widening the lanes a0-3 b0-3 | a4-7 b4-7 gives a0-7 (low halves) and
    // b0-7 (high halves), in order.
    const __m256i cells_a = _mm256_mask_i32gather_epi32(none, table, _mm256_unpacklo_epi16(index, zero),
                                                        _mm256_unpacklo_epi16(take, take), 2);
    const __m256i cells_b = _mm256_mask_i32gather_epi32(none, table, _mm256_unpackhi_epi16(index, zero),
                                                        _mm256_unpackhi_epi16(take, take), 2);
    const __m256i low_half = _mm256_set1_epi32(0xFFFF);
    // Narrowed back to the lane order of index.
    return _mm256_packus_epi32(_mm256_and_si256(cells_a, low_half), _mm256_and_si256(cells_b, low_half));
}

// The 16 values a (0-7) and b (8-15) when they hold kanji or katakana, by
// the rules of blocks::convert_mixed on 16 lanes. Narrowing a and b
// together leaves the 16-bit lanes in the order a0-3 b0-3 a4-7 b4-7; the
// lanes are put in order once, before the store. Gather: the kanji looked
// up by gathered_cells, else by four chains of four_cells.
template <bool Checked, bool Gather>
[[gnu::target("avx2"), gnu::always_inline]] inline bool convert_mixed16(__m256i a, __m256i b, unsigned char *out,
                                                                         const blocks::Probes &p) {
    const __m256i seven_bits = _mm256_set1_epi32(kFieldMask);
    const __m256i ascii = _mm256_packs_epi32(masked_equal(a, ~kFieldMask, 0), masked_equal(b, ~kFieldMask, 0));
    const __m256i kanji_tag =
        _mm256_packs_epi32(masked_equal(a, kTagAndHigh, kTagCodeSet1), masked_equal(b, kTagAndHigh, kTagCodeSet1));
    const __m256i kana_tag = _mm256_packs_epi32(masked_equal(a, kTagAndHigh | kMiddleField, kTagCodeSet2),
                                                masked_equal(b, kTagAndHigh | kMiddleField, kTagCodeSet2));
    const __m256i middle = _mm256_packs_epi32(_mm256_and_si256(_mm256_srli_epi32(a, 7), seven_bits),
                                              _mm256_and_si256(_mm256_srli_epi32(b, 7), seven_bits));
    const __m256i low = _mm256_packs_epi32(_mm256_and_si256(a, seven_bits), _mm256_and_si256(b, seven_bits));

    const __m256i kanji = _mm256_and_si256(kanji_tag, _mm256_and_si256(in_94_16(middle), in_94_16(low)));
    const __m256i kana =
        _mm256_and_si256(kana_tag, _mm256_and_si256(_mm256_cmpgt_epi16(low, _mm256_set1_epi16(kKanaLowFirst - 1)),
                                                    _mm256_cmpgt_epi16(_mm256_set1_epi16(kKanaLowLast + 1), low)));
    __m256i ok = _mm256_or_si256(ascii, _mm256_or_si256(kanji, kana));
    if (Checked) ok = _mm256_andnot_si256(_mm256_packs_epi32(stop_lanes(a, p), stop_lanes(b, p)), ok);
    if (_mm256_movemask_epi8(ok) != -1) return false;

    __m256i u = _mm256_add_epi16(low, _mm256_and_si256(kana, _mm256_set1_epi16(static_cast<short>(kKanaToUnicode))));
    if (!_mm256_testz_si256(kanji, kanji)) {
        const __m256i index = _mm256_and_si256(
            kanji, _mm256_add_epi16(
                       _mm256_mullo_epi16(_mm256_sub_epi16(middle, _mm256_set1_epi16(0x21)), _mm256_set1_epi16(kCells)),
                       _mm256_sub_epi16(low, _mm256_set1_epi16(0x21))));
        __m256i cells;
        if constexpr (Gather) {
            cells = gathered_cells(index, kanji);
        } else {
            // Four independent chains of lookups.
            const __m128i lower = _mm256_castsi256_si128(index);
            const __m128i upper = _mm256_extracti128_si256(index, 1);
            const __m128i c0 = four_cells(lower);
            const __m128i c1 = four_cells(_mm_srli_si128(lower, 8));
            const __m128i c2 = four_cells(upper);
            const __m128i c3 = four_cells(_mm_srli_si128(upper, 8));
            cells = _mm256_set_m128i(_mm_unpacklo_epi64(c2, c3), _mm_unpacklo_epi64(c0, c1));
        }
        const __m256i unmapped =
            _mm256_cmpeq_epi16(_mm256_and_si256(kanji, cells), _mm256_set1_epi16(static_cast<short>(kNoCharacter)));
        if (!_mm256_testz_si256(unmapped, unmapped)) return false;
        u = _mm256_blendv_epi8(u, cells, kanji);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), _mm256_permute4x64_epi64(u, 0xD8));
    return true;
}

// The same as convert_mixed16, with the kanji looked up in the table by
// fields: a value of code set 1 with a high field of 0 reads the entry of
// its two fields, and it is a kanji of the block when that entry is not
// U+FFFD (which both the cells without a character and the fields outside
// 0x21-0x7E hold). Any other lane reads entry 0.
template <bool Checked>
[[gnu::target("avx2"), gnu::always_inline]] inline bool convert_fields16(__m256i a, __m256i b, unsigned char *out,
                                                                          const blocks::Probes &p) {
    const __m256i seven_bits = _mm256_set1_epi32(kFieldMask);
    const __m256i two_fields = _mm256_set1_epi32(kMiddleField | kFieldMask);
    const __m256i ascii = _mm256_packs_epi32(masked_equal(a, ~kFieldMask, 0), masked_equal(b, ~kFieldMask, 0));
    const __m256i kanji_tag =
        _mm256_packs_epi32(masked_equal(a, kTagAndHigh, kTagCodeSet1), masked_equal(b, kTagAndHigh, kTagCodeSet1));
    const __m256i kana_tag = _mm256_packs_epi32(masked_equal(a, kTagAndHigh | kMiddleField, kTagCodeSet2),
                                                masked_equal(b, kTagAndHigh | kMiddleField, kTagCodeSet2));
    const __m256i low = _mm256_packs_epi32(_mm256_and_si256(a, seven_bits), _mm256_and_si256(b, seven_bits));
    // 14 bits: no saturation in the narrowing.
    const __m256i index = _mm256_and_si256(
        kanji_tag, _mm256_packs_epi32(_mm256_and_si256(a, two_fields), _mm256_and_si256(b, two_fields)));
    const uint16_t *table = _wuk_tbl_jisx0208_fields_to_ucs2;
    const __m128i lower = _mm256_castsi256_si128(index);
    const __m128i upper = _mm256_extracti128_si256(index, 1);
    const __m128i c0 = four_cells(lower, table);
    const __m128i c1 = four_cells(_mm_srli_si128(lower, 8), table);
    const __m128i c2 = four_cells(upper, table);
    const __m128i c3 = four_cells(_mm_srli_si128(upper, 8), table);
    const __m256i cells = _mm256_set_m128i(_mm_unpacklo_epi64(c2, c3), _mm_unpacklo_epi64(c0, c1));
    const __m256i kanji = _mm256_andnot_si256(
        _mm256_cmpeq_epi16(cells, _mm256_set1_epi16(static_cast<short>(kNoCharacter))), kanji_tag);

    const __m256i kana =
        _mm256_and_si256(kana_tag, _mm256_and_si256(_mm256_cmpgt_epi16(low, _mm256_set1_epi16(kKanaLowFirst - 1)),
                                                    _mm256_cmpgt_epi16(_mm256_set1_epi16(kKanaLowLast + 1), low)));
    __m256i ok = _mm256_or_si256(ascii, _mm256_or_si256(kanji, kana));
    if (Checked) ok = _mm256_andnot_si256(_mm256_packs_epi32(stop_lanes(a, p), stop_lanes(b, p)), ok);
    if (_mm256_movemask_epi8(ok) != -1) return false;

    __m256i u = _mm256_add_epi16(low, _mm256_and_si256(kana, _mm256_set1_epi16(static_cast<short>(kKanaToUnicode))));
    u = _mm256_blendv_epi8(u, cells, kanji);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), _mm256_permute4x64_epi64(u, 0xD8));
    return true;
}

// How a block's kanji are looked up.
enum class Lookup { kOneByOne, kGather, kFields };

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
                                                : convert_mixed16<Checked, L == Lookup::kGather>(a, b, to, p);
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
    return stops == 0 ? run_avx2<false, Lookup::kOneByOne>(in, out, n, stops)
                      : run_avx2<true, Lookup::kOneByOne>(in, out, n, stops);
}

[[gnu::target("avx2")]] WUK_REALIGN_STACK size_t kernel_avx2_gather(const unsigned char *in, unsigned char *out,
                                                                size_t n, unsigned stops) {
    return stops == 0 ? run_avx2<false, Lookup::kGather>(in, out, n, stops)
                      : run_avx2<true, Lookup::kGather>(in, out, n, stops);
}

[[gnu::target("avx2")]] WUK_REALIGN_STACK size_t kernel_avx2_fields(const unsigned char *in, unsigned char *out,
                                                                size_t n, unsigned stops) {
    return stops == 0 ? run_avx2<false, Lookup::kFields>(in, out, n, stops)
                      : run_avx2<true, Lookup::kFields>(in, out, n, stops);
}

}  // namespace wuk
