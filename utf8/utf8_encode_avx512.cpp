// UTF-8 from UTF-16 with AVX-512's byte compress, sixty-four units a step:
// all ASCII packed to bytes at once; otherwise each sixteen units widened
// to 32-bit words in one register, each word given its unit's 1, 2 or 3
// bytes, and the bytes that count moved together by one compress under a
// mask of the words' bytes that count. No table is read and no branch
// depends on the mix of lengths, so text that changes script every few
// characters runs as fast as text of one script. The ASCII test covers
// sixty-four units so that it is taken or missed in runs (ASCII text, or
// text with a non-ASCII character every few dozen), not at random.
#include <immintrin.h>

#include <cstdint>

// GCC 12's AVX-512 intrinsics pass an undefined register as the unused
// merge source of their unmasked forms, which -Wmaybe-uninitialized flags
// at every use once inlined here.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "common/stack_alignment.h"
#include "utf8/utf8_encode.h"

#define WUK_AVX512_TARGET gnu::target("avx2,avx512f,avx512bw,avx512vl,avx512vbmi2,popcnt")

namespace wuk_utf8 {
namespace {

constexpr size_t kUnits = 16;       // units a compress
constexpr size_t kStoreBytes = 64;  // the compress's store

// Sixteen units stored as UTF-8 at out (64 bytes written); returns the
// output behind the bytes that count.
[[WUK_AVX512_TARGET, gnu::always_inline]] inline unsigned char *sixteen_units(const unsigned char *utf16,
                                                                             unsigned char *out) {
    const __m512i c = _mm512_cvtepu16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(utf16)));
    // Three bytes: 1110xxxx 10xxxxxx 10xxxxxx, from bits 12-15, 6-11, 0-5.
    const __m512i w3 = _mm512_or_si512(
        _mm512_or_si512(_mm512_srli_epi32(c, 12), _mm512_set1_epi32(0x8080E0)),
        _mm512_or_si512(_mm512_and_si512(_mm512_slli_epi32(c, 2), _mm512_set1_epi32(0x3F00)),
                        _mm512_and_si512(_mm512_slli_epi32(c, 16), _mm512_set1_epi32(0x3F0000))));
    // Two bytes: 110xxxxx 10xxxxxx, from bits 6-10, 0-5.
    const __m512i w2 =
        _mm512_or_si512(_mm512_or_si512(_mm512_srli_epi32(c, 6), _mm512_set1_epi32(0x80C0)),
                        _mm512_and_si512(_mm512_slli_epi32(c, 8), _mm512_set1_epi32(0x3F00)));
    const __mmask16 two = _mm512_cmpge_epu32_mask(c, _mm512_set1_epi32(0x80));
    const __mmask16 three = _mm512_cmpge_epu32_mask(c, _mm512_set1_epi32(0x800));
    const __m512i words = _mm512_mask_blend_epi32(three, _mm512_mask_blend_epi32(two, c, w2), w3);
    // A word's bytes within its unit's length are nonzero but for an ASCII
    // unit's, which may be U+0000, and those past it are zero: with each
    // first byte set, the nonzero bytes are the ones to keep.
    const __m512i firsts = _mm512_or_si512(words, _mm512_set1_epi32(0xFF));
    const __mmask64 kept = _mm512_test_epi8_mask(firsts, firsts);
    _mm512_storeu_si512(out, _mm512_maskz_compress_epi8(kept, words));
    // The bytes kept, counted from the 16-bit masks: a 64-bit mask would go
    // through memory to reach the general registers of the 32-bit build.
    return out + kUnits + static_cast<size_t>(__builtin_popcount(_cvtmask16_u32(two))) +
           static_cast<size_t>(__builtin_popcount(_cvtmask16_u32(three)));
}

}  // namespace

[[WUK_AVX512_TARGET]] WUK_REALIGN_STACK Encoded utf8_avx512(const unsigned char *utf16, size_t n,
                                                             unsigned char *out, unsigned char *end) {
    constexpr size_t kStep = 4 * kUnits;
    // The fourth compress's store begins at most three times 48 bytes in.
    constexpr size_t kStepRoom = 3 * facts_of(OutputForm::utf8).most_bytes * kUnits + kStoreBytes;
    size_t i = 0;
    for (; i + kStep <= n && static_cast<size_t>(end - out) >= kStepRoom; i += kStep) {
        const __m512i a = _mm512_loadu_si512(utf16 + 2 * i), b = _mm512_loadu_si512(utf16 + 2 * i + 64);
        if (!_mm512_test_epi16_mask(_mm512_or_si512(a, b), _mm512_set1_epi16(static_cast<short>(0xFF80)))) {
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), _mm512_maskz_cvtepi16_epi8(~__mmask32{0}, a));
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + 32), _mm512_maskz_cvtepi16_epi8(~__mmask32{0}, b));
            out += kStep;
            continue;
        }
        for (size_t k = 0; k < kStep; k += kUnits) out = sixteen_units(utf16 + 2 * (i + k), out);
    }
    // The last steps of sixteen, without the ASCII test; the rest, shorter
    // than a step or than its store, by the AVX2 encoder.
    for (; i + kUnits <= n && static_cast<size_t>(end - out) >= kStoreBytes; i += kUnits)
        out = sixteen_units(utf16 + 2 * i, out);
    const Encoded rest = utf8_avx2(utf16 + 2 * i, n - i, out, end);
    return {i + rest.units, rest.out};
}

}  // namespace wuk_utf8
