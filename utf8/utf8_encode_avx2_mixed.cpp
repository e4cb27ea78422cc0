// UTF-8 from UTF-16 with AVX2, for text that mixes lengths every few
// characters. Sixteen units a step: every unit's bytes made at once in its
// 16-bit lane (its first two bytes in one register, its third in another),
// the lengths of all sixteen read by one byte mask, and the two registers
// interleaved in-lane to four 32-bit words a 128-bit half, which the SSSE3
// encoder's shuffles pack. No unit is widened across lanes, and the words of
// all sixteen come from one set of 16-bit operations. No branch depends on
// the mix of lengths: the ASCII test covers sixty-four units, so that it is
// taken or missed in runs (ASCII text, or text with a non-ASCII character
// every few dozen), not at random as a test of sixteen would be on text
// that changes script every few characters.
#include <immintrin.h>

#include <cstdint>

#include "common/stack_alignment.h"
#include "utf8/utf8_encode.h"
#include "utf8/utf8_pack_table.h"

namespace wuk_utf8 {
namespace {

constexpr size_t kUnits = 16;  // units a step
// A step's last 16-byte store begins at most 36 bytes in.
constexpr size_t kStepRoom = 36 + 16;

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i load16(const unsigned char *utf16) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(utf16));
}

// Sixteen units stored as UTF-8 at out (at most kStepRoom bytes written);
// returns the output behind the bytes that count. The units are loaded
// here, not handed in, so that the 32-bit build, with eight vector
// registers, loads them again rather than keeping four steps' worth.
[[gnu::target("avx2"), gnu::always_inline]] inline unsigned char *sixteen_units(const unsigned char *utf16,
                                                                               unsigned char *out) {
    const __m256i c = load16(utf16);
    const __m256i zero = _mm256_setzero_si256();
    // Fields by shifts alone, so that few constants compete for the 32-bit
    // build's eight vector registers.
    const __m256i ascii = _mm256_cmpeq_epi16(_mm256_srli_epi16(c, 7), zero);
    const __m256i below800 = _mm256_cmpeq_epi16(_mm256_srli_epi16(c, 11), zero);
    const __m256i c6 = _mm256_srli_epi16(c, 6);
    const __m256i bits0_5 = _mm256_slli_epi16(c, 10);  // bits 0-5 of the unit at 10-15
    // Two bytes: 110xxxxx from bits 6-10, then 10xxxxxx from bits 0-5.
    const __m256i p2 = _mm256_or_si256(_mm256_or_si256(c6, _mm256_srli_epi16(bits0_5, 2)),
                                       _mm256_set1_epi16(static_cast<short>(0x80C0)));
    // Three bytes: 1110xxxx from bits 12-15, then 10xxxxxx from bits 6-11,
    // then 10xxxxxx from bits 0-5 in the second register.
    const __m256i bits6_11 = _mm256_srli_epi16(_mm256_slli_epi16(c6, 10), 2);  // at 8-13
    const __m256i p3 = _mm256_or_si256(_mm256_or_si256(_mm256_srli_epi16(c, 12), bits6_11),
                                       _mm256_set1_epi16(static_cast<short>(0x80E0)));
    const __m256i first_two = _mm256_blendv_epi8(_mm256_blendv_epi8(p3, p2, below800), c, ascii);
    const __m256i third =
        _mm256_andnot_si256(below800, _mm256_or_si256(_mm256_srli_epi16(bits0_5, 10), _mm256_set1_epi16(0x80)));
    // Words of units 0-3 and 8-11, and of units 4-7 and 12-15.
    const __m256i lo = _mm256_unpacklo_epi16(first_two, third);
    const __m256i hi = _mm256_unpackhi_epi16(first_two, third);
    // The pack table's index of each four units, a byte each in order: bits
    // 0-3 the four's units from 0x80 up, bits 4-7 those from 0x800 up.
    const __m256i lengths = _mm256_shuffle_epi32(_mm256_packs_epi16(ascii, below800), 0xD8);
    const unsigned masks = ~static_cast<unsigned>(_mm256_movemask_epi8(lengths));
    const unsigned i0 = masks & 0xFF, i1 = masks >> 8 & 0xFF, i2 = masks >> 16 & 0xFF, i3 = masks >> 24;
    const __m256i shuffle_lo =
        _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i *>(kPack.at[i0]))),
                                _mm_load_si128(reinterpret_cast<const __m128i *>(kPack.at[i2])), 1);
    const __m256i shuffle_hi =
        _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i *>(kPack.at[i1]))),
                                _mm_load_si128(reinterpret_cast<const __m128i *>(kPack.at[i3])), 1);
    const __m256i packed_lo = _mm256_shuffle_epi8(lo, shuffle_lo);
    const __m256i packed_hi = _mm256_shuffle_epi8(hi, shuffle_hi);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm256_castsi256_si128(packed_lo));
    out += kPack.count[i0];
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm256_castsi256_si128(packed_hi));
    out += kPack.count[i1];
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm256_extracti128_si256(packed_lo, 1));
    out += kPack.count[i2];
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm256_extracti128_si256(packed_hi, 1));
    return out + kPack.count[i3];
}

}  // namespace

[[gnu::target("avx2")]] WUK_REALIGN_STACK Encoded utf8_avx2_mixed(const unsigned char *utf16, size_t n,
                                                                   unsigned char *out, unsigned char *end) {
    constexpr size_t kStep = 4 * kUnits;
    // The fourth sixteen's room, behind three of at most 48 bytes.
    constexpr size_t kRoom = 3 * facts_of(OutputForm::utf8).most_bytes * kUnits + kStepRoom;
    size_t i = 0;
    for (; i + kStep <= n && static_cast<size_t>(end - out) >= kRoom; i += kStep) {
        const unsigned char *at = utf16 + 2 * i;
        const __m256i a = load16(at), b = load16(at + 32), c = load16(at + 64), d = load16(at + 96);
        const __m256i all = _mm256_or_si256(_mm256_or_si256(a, b), _mm256_or_si256(c, d));
        if (_mm256_testz_si256(all, _mm256_set1_epi16(static_cast<short>(0xFF80)))) {
            const __m256i ab = _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8);
            const __m256i cd = _mm256_permute4x64_epi64(_mm256_packus_epi16(c, d), 0xD8);
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), ab);
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + 32), cd);
            out += kStep;
            continue;
        }
        for (size_t k = 0; k < kStep; k += kUnits) out = sixteen_units(at + 2 * k, out);
    }
    // The last steps of sixteen, without the ASCII test; the rest, shorter
    // than a step or than its room, by the SSSE3 encoder.
    for (; i + kUnits <= n && static_cast<size_t>(end - out) >= kStepRoom; i += kUnits)
        out = sixteen_units(utf16 + 2 * i, out);
    const Encoded rest = utf8_ssse3(utf16 + 2 * i, n - i, out, end);
    return {i + rest.units, rest.out};
}

}  // namespace wuk_utf8
