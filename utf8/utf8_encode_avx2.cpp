// UTF-8 from UTF-16, sixteen units a step with AVX2: all ASCII packed to
// bytes at once; otherwise each eight units widened to words in one
// register, each word given its unit's 1, 2 or 3 bytes, and each 128-bit
// half's four words packed by the SSSE3 encoder's shuffles.
#include <immintrin.h>

#include <cstdint>

#include "common/stack_alignment.h"
#include "utf8/utf8_encode.h"
#include "utf8/utf8_pack_table.h"

namespace wuk_utf8 {
namespace {

// Eight units, one in each 32-bit lane, stored as UTF-8 at out (its second
// half's 16-byte store at most 12 bytes in); returns the bytes that count.
[[gnu::target("avx2"), gnu::always_inline]] inline size_t eight_units(__m256i c, unsigned char *out) {
    const __m256i low6 = _mm256_or_si256(_mm256_and_si256(c, _mm256_set1_epi32(0x3F)), _mm256_set1_epi32(0x80));
    const __m256i mid6 = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(c, 6), _mm256_set1_epi32(0x3F)),
                                         _mm256_set1_epi32(0x80));
    const __m256i w2 =
        _mm256_or_si256(_mm256_or_si256(_mm256_srli_epi32(c, 6), _mm256_set1_epi32(0xC0)), _mm256_slli_epi32(low6, 8));
    const __m256i w3 = _mm256_or_si256(_mm256_or_si256(_mm256_srli_epi32(c, 12), _mm256_set1_epi32(0xE0)),
                                       _mm256_or_si256(_mm256_slli_epi32(mid6, 8), _mm256_slli_epi32(low6, 16)));
    const __m256i two = _mm256_cmpgt_epi32(c, _mm256_set1_epi32(0x7F));
    const __m256i three = _mm256_cmpgt_epi32(c, _mm256_set1_epi32(0x7FF));
    const __m256i words = _mm256_or_si256(
        _mm256_or_si256(_mm256_and_si256(three, w3), _mm256_andnot_si256(three, _mm256_and_si256(two, w2))),
        _mm256_andnot_si256(two, c));
    const unsigned m2 = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(two)));
    const unsigned m3 = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(three)));
    const unsigned low = (m2 & 0xF) | (m3 & 0xF) << 4, high = m2 >> 4 | (m3 >> 4) << 4;
    const __m256i shuffle =
        _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i *>(kPack.at[low]))),
                                _mm_load_si128(reinterpret_cast<const __m128i *>(kPack.at[high])), 1);
    const __m256i packed = _mm256_shuffle_epi8(words, shuffle);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm256_castsi256_si128(packed));
    const size_t first = kPack.count[low];
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + first), _mm256_extracti128_si256(packed, 1));
    return first + kPack.count[high];
}

}  // namespace

[[gnu::target("avx2")]] WUK_REALIGN_STACK Encoded utf8_avx2(const unsigned char *utf16, size_t n, unsigned char *out,
                                                             unsigned char *end) {
    constexpr size_t kStep = 16;
    // The last 16-byte store begins at most 36 bytes in.
    constexpr size_t kStepRoom = 36 + 16;
    size_t i = 0;
    for (; i + kStep <= n && static_cast<size_t>(end - out) >= kStepRoom; i += kStep) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(utf16 + 2 * i));
        if (_mm256_testz_si256(v, _mm256_set1_epi16(static_cast<short>(0xFF80)))) {
            const __m128i bytes = _mm_packus_epi16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out), bytes);
            out += kStep;
            continue;
        }
        out += eight_units(_mm256_cvtepu16_epi32(_mm256_castsi256_si128(v)), out);
        out += eight_units(_mm256_cvtepu16_epi32(_mm256_extracti128_si256(v, 1)), out);
    }
    const Encoded rest = utf8_ssse3(utf16 + 2 * i, n - i, out, end);
    return {i + rest.units, rest.out};
}

}  // namespace wuk_utf8
