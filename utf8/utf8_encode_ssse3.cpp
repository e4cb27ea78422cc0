// UTF-8 from UTF-16, eight units a step with SSSE3: all ASCII packed to
// bytes at once; otherwise each half of four units widened to words, each
// word given its unit's 1, 2 or 3 bytes, and the bytes of the four packed
// together by a shuffle looked up by the units' lengths.
#include <tmmintrin.h>

#include <cstdint>

#include "common/stack_alignment.h"
#include "utf8/utf8_encode.h"
#include "utf8/utf8_pack_table.h"

namespace wuk_utf8 {
namespace {

// Four units, one in each 32-bit lane, stored as UTF-8 at out (16 bytes
// written); returns the bytes that count.
[[gnu::target("ssse3"), gnu::always_inline]] inline size_t four_units(__m128i c, unsigned char *out) {
    const __m128i low6 = _mm_or_si128(_mm_and_si128(c, _mm_set1_epi32(0x3F)), _mm_set1_epi32(0x80));
    const __m128i mid6 =
        _mm_or_si128(_mm_and_si128(_mm_srli_epi32(c, 6), _mm_set1_epi32(0x3F)), _mm_set1_epi32(0x80));
    const __m128i w2 = _mm_or_si128(_mm_or_si128(_mm_srli_epi32(c, 6), _mm_set1_epi32(0xC0)), _mm_slli_epi32(low6, 8));
    const __m128i w3 = _mm_or_si128(_mm_or_si128(_mm_srli_epi32(c, 12), _mm_set1_epi32(0xE0)),
                                    _mm_or_si128(_mm_slli_epi32(mid6, 8), _mm_slli_epi32(low6, 16)));
    const __m128i two = _mm_cmpgt_epi32(c, _mm_set1_epi32(0x7F));
    const __m128i three = _mm_cmpgt_epi32(c, _mm_set1_epi32(0x7FF));
    const __m128i words = _mm_or_si128(_mm_or_si128(_mm_and_si128(three, w3), _mm_andnot_si128(three, _mm_and_si128(two, w2))),
                                       _mm_andnot_si128(two, c));
    const unsigned index = static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(two))) |
                           static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(three))) << 4;
    const __m128i shuffle = _mm_load_si128(reinterpret_cast<const __m128i *>(kPack.at[index]));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_shuffle_epi8(words, shuffle));
    return kPack.count[index];
}

}  // namespace

[[gnu::target("ssse3")]] WUK_REALIGN_STACK Encoded utf8_ssse3(const unsigned char *utf16, size_t n,
                                                               unsigned char *out, unsigned char *end) {
    constexpr size_t kStep = 8;
    // The second half's 16-byte store begins at most 12 bytes in.
    constexpr size_t kStepRoom = 12 + 16;
    size_t i = 0;
    const __m128i zero = _mm_setzero_si128();
    for (; i + kStep <= n && static_cast<size_t>(end - out) >= kStepRoom; i += kStep) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(utf16 + 2 * i));
        const __m128i high = _mm_and_si128(v, _mm_set1_epi16(static_cast<short>(0xFF80)));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(high, zero)) == 0xFFFF) {
            _mm_storel_epi64(reinterpret_cast<__m128i *>(out), _mm_packus_epi16(v, v));
            out += kStep;
            continue;
        }
        out += four_units(_mm_unpacklo_epi16(v, zero), out);
        out += four_units(_mm_unpackhi_epi16(v, zero), out);
    }
    const Encoded rest = utf8_fast(utf16 + 2 * i, n - i, out, end);
    return {i + rest.units, rest.out};
}

}  // namespace wuk_utf8
