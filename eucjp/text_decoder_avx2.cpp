// The block decoder, 32 bytes a step with AVX2: a chunk of ASCII is widened
// with zero extension; a chunk of ASCII and JIS X 0208 pairs is built eight
// positions at a time, each position's value computed, and the values of
// the positions where a character starts packed together by a permutation
// looked up by their mask.
#include <immintrin.h>

#include <bit>
#include <cstdint>

#include "common/pack_table.h"
#include "eucjp/text_decoder.h"

namespace eucjp {
namespace {

// The compares below take the graphic bytes as those above A0 and below FF.
static_assert(!graphic(0xA0) && graphic(0xA1) && graphic(0xFE) && !graphic(0xFF));

// For each 8-bit mask, the lanes of its set bits in order (then zeros).
constexpr size_t lane_kept(unsigned mask, size_t lane) { return mask >> lane & 1; }
alignas(32) constexpr wuk::PackTable<uint32_t, 8> kPack = wuk::make_pack_table<uint32_t, 8>(8, 1, lane_kept, 0u);

// A chunk the vector loop does not take: the scalar decoder reads the
// `window` bytes at text + i, more text following them, and i and k move
// on past what it gave. A character cut by the window's end is read again
// by the next step. Returns false when the decoder must stop there (bad
// input or no room), with `stop` saying which.
inline bool scalar_window(const unsigned char *text, size_t window, unsigned char *out, size_t room, size_t &i,
                          size_t &k, Stop &stop) {
    const Decoded d = decode_text(text + i, window, out + 4 * k, room - k);
    i += d.consumed;
    k += d.produced;
    stop = d.stop;
    return d.stop == Stop::end || d.stop == Stop::need_more;
}

}  // namespace

__attribute__((target("avx2,popcnt"))) WUK_REALIGN_STACK Decoded decode_text_avx2(const unsigned char *text, size_t n,
                                                                                   unsigned char *out, size_t room) {
    constexpr size_t kChunk = 32;
    const __m256i below_graphic = _mm256_set1_epi8(static_cast<char>(0xA0));
    const __m256i above_graphic = _mm256_set1_epi8(static_cast<char>(0xFF));
    const __m256i low7 = _mm256_set1_epi32(0x7F);
    const __m256i tag = _mm256_set1_epi32(static_cast<int>(wuk::kTagCodeSet1));
    size_t i = 0, k = 0;
    // A step reads one byte past its chunk and writes at most kChunk values.
    while (n - i > kChunk && room - k >= kChunk) {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(text + i));
        const auto high = static_cast<uint32_t>(_mm256_movemask_epi8(bytes));
        const unsigned char *t = text + i;
        if (high == 0) {
            for (unsigned g = 0; g < kChunk; g += 8) {
                const __m128i eight = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(t + g));
                _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + 4 * (k + g)), _mm256_cvtepu8_epi32(eight));
            }
            i += kChunk;
            k += kChunk;
            continue;
        }
        // Signed compares: A1-FE are the bytes above A0 and below FF.
        const auto graphic = static_cast<uint32_t>(_mm256_movemask_epi8(
            _mm256_and_si256(_mm256_cmpgt_epi8(bytes, below_graphic), _mm256_cmpgt_epi8(above_graphic, bytes))));
        const uint32_t second = second_bytes(high);
        if (graphic != high || (second & ~high) != 0) {
            Stop stop;
            if (!scalar_window(text, kChunk, out, room, i, k, stop)) return {i, k, stop};
            continue;
        }
        // A pair whose second byte lies past the chunk is left to the next step.
        const uint32_t cut = (high & ~second) >> 31;
        const uint32_t starts = ~second & ~(cut << 31);
        for (unsigned g = 0; g < kChunk; g += 8) {
            const __m256i first =
                _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(t + g)));
            const __m256i next =
                _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(t + g + 1)));
            const __m256i pair = _mm256_or_si256(
                tag, _mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(first, low7), 7), _mm256_and_si256(next, low7)));
            const __m256i values = _mm256_blendv_epi8(first, pair, _mm256_cmpgt_epi32(first, low7));
            const uint32_t m = (starts >> g) & 0xFF;
            const __m256i lanes = _mm256_load_si256(reinterpret_cast<const __m256i *>(kPack.at[m]));
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + 4 * k), _mm256_permutevar8x32_epi32(values, lanes));
            k += static_cast<size_t>(std::popcount(m));
        }
        i += kChunk - cut;
    }
    const Decoded d = decode_text(text + i, n - i, out + 4 * k, room - k);
    return {i + d.consumed, k + d.produced, d.stop};
}

}  // namespace eucjp
