// Blocks of 8 values for the vector kernels, with SSE2. A block is converted
// whole when every value in it is plain ASCII (below 0x80), a JIS X 0208
// cell with a character, or a katakana; otherwise the caller hands that
// block to the scalar loop, which converts what is ordinary and stops where
// the scalar rules stop. Unusual but ordinary values (JIS X 0212, 8-bit
// values, ASCII with unexamined bits set) thus cost a scalar block, never a
// different answer.
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

#include "module/code_set_tables.h"
#include "wchar/euc_decode.h"
#include "common/hex_form.h"
#include "module/ordinary_values.h"

namespace wuk::blocks {

// The values that end a run under the stops asked for. A stop that is off
// gets 0xFFFFFFFF, which is never ordinary, so matching it only sends a block
// to the scalar loop, which then stops at that value anyway.
struct Probes {
    uint32_t nul;
    uint32_t letter_i;  // the first letters of the two hex forms
    uint32_t letter_n;
};

inline constexpr Probes probes_for(unsigned stops) {
    constexpr uint32_t kNever = 0xFFFFFFFF;
    const bool hex = (stops & kStopAtHexStart) != 0;
    return {(stops & kStopAtNul) != 0 ? 0u : kNever, hex ? uint32_t{kIllegalPrefix[0]} : kNever,
            hex ? uint32_t{kNonIdenticalPrefix[0]} : kNever};
}

// The scalar loop over one block (or the tail), under the same stops.
template <bool Checked>
inline size_t scalar_part(const unsigned char *in, unsigned char *out, size_t n, const Probes &p) {
    return convert_ordinary<Checked>(in, out, n, p.nul == 0, p.letter_i == kIllegalPrefix[0]);
}

[[gnu::target("sse2"), gnu::always_inline]] inline __m128i stop_lanes(__m128i v, const Probes &p) {
    const __m128i nul = _mm_cmpeq_epi32(v, _mm_set1_epi32(static_cast<int>(p.nul)));
    const __m128i i = _mm_cmpeq_epi32(v, _mm_set1_epi32(static_cast<int>(p.letter_i)));
    const __m128i n = _mm_cmpeq_epi32(v, _mm_set1_epi32(static_cast<int>(p.letter_n)));
    return _mm_or_si128(nul, _mm_or_si128(i, n));
}

[[gnu::target("sse2"), gnu::always_inline]] inline __m128i masked_equal(__m128i v, uint32_t mask, uint32_t want) {
    return _mm_cmpeq_epi32(_mm_and_si128(v, _mm_set1_epi32(static_cast<int>(mask))),
                           _mm_set1_epi32(static_cast<int>(want)));
}

// 16-bit lanes in 0x21-0x7E.
[[gnu::target("sse2"), gnu::always_inline]] inline __m128i in_94_16(__m128i x) {
    return _mm_and_si128(_mm_cmpgt_epi16(x, _mm_set1_epi16(0x20)), _mm_cmplt_epi16(x, _mm_set1_epi16(0x7F)));
}

// The block a (values 0-3) and b (values 4-7) when it holds kanji or
// katakana: classified lane by lane, kanji looked up one by one. Every value
// of the tag and field tests below is the scalar rule's, on 16-bit lanes
// once the fields are narrowed.
template <bool Checked>
[[gnu::target("sse2"), gnu::always_inline]] inline bool convert_mixed(__m128i a, __m128i b, unsigned char *out,
                                                                       const Probes &p) {
    const __m128i seven_bits = _mm_set1_epi32(kFieldMask);
    const __m128i ascii = _mm_packs_epi32(masked_equal(a, ~kFieldMask, 0), masked_equal(b, ~kFieldMask, 0));
    const __m128i kanji_tag =
        _mm_packs_epi32(masked_equal(a, kTagAndHigh, kTagCodeSet1), masked_equal(b, kTagAndHigh, kTagCodeSet1));
    const __m128i kana_tag = _mm_packs_epi32(masked_equal(a, kTagAndHigh | kMiddleField, kTagCodeSet2),
                                             masked_equal(b, kTagAndHigh | kMiddleField, kTagCodeSet2));
    const __m128i middle = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(a, 7), seven_bits),
                                           _mm_and_si128(_mm_srli_epi32(b, 7), seven_bits));
    const __m128i low = _mm_packs_epi32(_mm_and_si128(a, seven_bits), _mm_and_si128(b, seven_bits));

    const __m128i kanji = _mm_and_si128(kanji_tag, _mm_and_si128(in_94_16(middle), in_94_16(low)));
    const __m128i kana =
        _mm_and_si128(kana_tag, _mm_and_si128(_mm_cmpgt_epi16(low, _mm_set1_epi16(kKanaLowFirst - 1)),
                                              _mm_cmplt_epi16(low, _mm_set1_epi16(kKanaLowLast + 1))));
    __m128i ok = _mm_or_si128(ascii, _mm_or_si128(kanji, kana));
    if (Checked) ok = _mm_andnot_si128(_mm_packs_epi32(stop_lanes(a, p), stop_lanes(b, p)), ok);
    if (_mm_movemask_epi8(ok) != 0xFFFF) return false;

    // ASCII is its own low field; katakana is its low field moved up.
    __m128i u = _mm_add_epi16(low, _mm_and_si128(kana, _mm_set1_epi16(static_cast<short>(kKanaToUnicode))));
    if (_mm_movemask_epi8(kanji) != 0) {
        // Lanes that are not kanji look up cell 0, which exists.
        const __m128i index = _mm_and_si128(
            kanji, _mm_add_epi16(_mm_mullo_epi16(_mm_sub_epi16(middle, _mm_set1_epi16(0x21)), _mm_set1_epi16(kCells)),
                                 _mm_sub_epi16(low, _mm_set1_epi16(0x21))));
        // Two chains of inserts, so that the loads of one do not wait on the
        // inserts of the other.
        const uint16_t *table = _wuk_tbl_jisx0208_to_ucs2;
        __m128i first = _mm_cvtsi32_si128(table[_mm_extract_epi16(index, 0)]);
        __m128i second = _mm_cvtsi32_si128(table[_mm_extract_epi16(index, 4)]);
        first = _mm_insert_epi16(first, table[_mm_extract_epi16(index, 1)], 1);
        second = _mm_insert_epi16(second, table[_mm_extract_epi16(index, 5)], 1);
        first = _mm_insert_epi16(first, table[_mm_extract_epi16(index, 2)], 2);
        second = _mm_insert_epi16(second, table[_mm_extract_epi16(index, 6)], 2);
        first = _mm_insert_epi16(first, table[_mm_extract_epi16(index, 3)], 3);
        second = _mm_insert_epi16(second, table[_mm_extract_epi16(index, 7)], 3);
        const __m128i cells = _mm_unpacklo_epi64(first, second);
        // A cell without a character ends the run: the scalar loop finds it.
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(kanji, cells), _mm_set1_epi16(static_cast<short>(kNoCharacter)))) != 0)
            return false;
        u = _mm_or_si128(_mm_and_si128(kanji, cells), _mm_andnot_si128(kanji, u));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), u);
    return true;
}

// One block of 8 values, a (values 0-3) and b (4-7): true when it was
// converted whole (16 bytes written), false when it must go to the scalar
// loop (nothing written).
template <bool Checked>
[[gnu::target("sse2"), gnu::always_inline]] inline bool convert_block8(__m128i a, __m128i b, unsigned char *out,
                                                                        const Probes &p) {
    const __m128i any = _mm_or_si128(a, b);
    if (_mm_movemask_epi8(masked_equal(any, ~kFieldMask, 0)) == 0xFFFF) {
        if (Checked && _mm_movemask_epi8(_mm_or_si128(stop_lanes(a, p), stop_lanes(b, p))) != 0) return false;
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_packs_epi32(a, b));
        return true;
    }
    return convert_mixed<Checked>(a, b, out, p);
}

template <bool Checked>
[[gnu::target("sse2"), gnu::always_inline]] inline bool convert_block8(const unsigned char *in, unsigned char *out,
                                                                        const Probes &p) {
    return convert_block8<Checked>(_mm_loadu_si128(reinterpret_cast<const __m128i *>(in)),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 16)), out, p);
}

// Block 8 values, or the scalar loop over those 8: how many were converted.
template <bool Checked>
[[gnu::target("sse2"), gnu::always_inline]] inline size_t block8_or_scalar(const unsigned char *in, unsigned char *out,
                                                                            const Probes &p) {
    if (convert_block8<Checked>(in, out, p)) return 8;
    return scalar_part<Checked>(in, out, 8, p);
}

// n values in blocks of 8, then the scalar loop over the rest: how many
// were converted. The SSE2 kernel, and the tail of the AVX2 one.
template <bool Checked>
[[gnu::target("sse2"), gnu::always_inline]] inline size_t convert_by_8(const unsigned char *in, unsigned char *out,
                                                                        size_t n, const Probes &p) {
    size_t done = 0;
    while (n - done >= 8) {
        const size_t k = block8_or_scalar<Checked>(in + kUnitBytes * done, out + 2 * done, p);
        done += k;
        if (k < 8) return done;
    }
    return done + scalar_part<Checked>(in + kUnitBytes * done, out + 2 * done, n - done, p);
}

}  // namespace wuk::blocks
