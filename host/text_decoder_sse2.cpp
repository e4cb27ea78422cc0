// The block decoder, 16 bytes a step with SSE2: a chunk of ASCII is widened
// with unpacks; a chunk of ASCII and JIS X 0208 pairs is built without a
// branch per character, each position's value stored and the output moved
// on only where a character starts.
#include <emmintrin.h>

#include <cstring>

#include "text_chunks.h"
#include "text_decoders.h"

namespace icv_front {

__attribute__((target("sse2"))) ICV_REALIGN_STACK Decoded decode_text_sse2(const unsigned char *text, size_t n,
                                                                             unsigned char *out, size_t room) {
    constexpr size_t kChunk = 16;
    const __m128i zero = _mm_setzero_si128();
    const __m128i below_graphic = _mm_set1_epi8(static_cast<char>(0xA0));
    const __m128i above_graphic = _mm_set1_epi8(static_cast<char>(0xFF));
    size_t i = 0, k = 0;
    // A step reads one byte past its chunk and writes at most kChunk values.
    while (n - i > kChunk && room - k >= kChunk) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + i));
        const auto high = static_cast<uint32_t>(_mm_movemask_epi8(bytes));
        if (high == 0) {
            const __m128i low8 = _mm_unpacklo_epi8(bytes, zero), high8 = _mm_unpackhi_epi8(bytes, zero);
            auto *o = reinterpret_cast<__m128i *>(out + 4 * k);
            _mm_storeu_si128(o, _mm_unpacklo_epi16(low8, zero));
            _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(low8, zero));
            _mm_storeu_si128(o + 2, _mm_unpacklo_epi16(high8, zero));
            _mm_storeu_si128(o + 3, _mm_unpackhi_epi16(high8, zero));
            i += kChunk;
            k += kChunk;
            continue;
        }
        // Signed compares: A1-FE are the bytes above A0 and below FF.
        const auto graphic = static_cast<uint32_t>(_mm_movemask_epi8(
            _mm_and_si128(_mm_cmpgt_epi8(bytes, below_graphic), _mm_cmpgt_epi8(above_graphic, bytes))));
        const uint32_t second = second_bytes(high) & 0xFFFF;
        if (graphic != high || (second & ~high) != 0) {
            Stop stop;
            if (!scalar_window(text, kChunk, out, room, i, k, stop)) return {i, k, stop};
            continue;
        }
        // A pair whose second byte lies past the chunk is left to the next step.
        const uint32_t cut = ((high & ~second) >> 15) & 1;
        const uint32_t starts = ~second & (0xFFFFu >> cut);
        const unsigned char *t = text + i;
        for (unsigned p = 0; p < kChunk; ++p) {
            const uint32_t v = chunk_value(t[p], t[p + 1]);
            std::memcpy(out + 4 * k, &v, 4);
            k += (starts >> p) & 1;
        }
        i += kChunk - cut;
    }
    const Decoded d = decode_text(text + i, n - i, out + 4 * k, room - k);
    return {i + d.consumed, k + d.produced, d.stop};
}

}  // namespace icv_front
