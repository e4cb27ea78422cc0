// The module's UTF-16LE units stored as UTF-8. The module writes characters
// of the Basic Multilingual Plane only, so each unit is one character of 1,
// 2 or 3 bytes. Every encoder stores as many of the n units as fit whole in
// [out, end) and no byte past end: the fast one gives exactly what the plain
// one, the reference, gives.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "utf8/output_forms.h"
#include "common/variants.h"

namespace wuk_utf8 {

// Words are stored with their low byte first.
static_assert(std::endian::native == std::endian::little);

struct Encoded {
    size_t units;        // UTF-16 units stored
    unsigned char *out;  // the output behind them
};

inline uint32_t utf16_unit(const unsigned char *utf16, size_t k) {
    return uint32_t{utf16[2 * k]} | uint32_t{utf16[2 * k + 1]} << 8;
}

// The reference: one unit at a time, each checked for room.
inline Encoded utf8_plain(const unsigned char *utf16, size_t n, unsigned char *out, unsigned char *end) {
    size_t i = 0;
    for (; i < n; ++i) {
        const uint32_t c = utf16_unit(utf16, i);
        const size_t room = static_cast<size_t>(end - out);
        if (c < 0x80) {
            if (room < 1) break;
            *out++ = static_cast<unsigned char>(c);
        } else if (c < 0x800) {
            if (room < 2) break;
            out[0] = static_cast<unsigned char>(0xC0 | c >> 6);
            out[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
            out += 2;
        } else {
            if (room < 3) break;
            out[0] = static_cast<unsigned char>(0xE0 | c >> 12);
            out[1] = static_cast<unsigned char>(0x80 | (c >> 6 & 0x3F));
            out[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
            out += 3;
        }
    }
    return {i, out};
}

// One unit's UTF-8 bytes in the low bytes of a little-endian word, chosen
// by masks rather than branches: text that changes script every few
// characters would mispredict them. Its length goes to `length`.
inline uint32_t utf8_word(uint32_t c, size_t &length) {
    const uint32_t two = c >= 0x80, three = c >= 0x800;
    length = 1 + two + three;
    const uint32_t low6 = 0x80 | (c & 0x3F);
    const uint32_t w2 = (0xC0 | c >> 6) | low6 << 8;
    const uint32_t w3 = (0xE0 | c >> 12) | (0x80 | (c >> 6 & 0x3F)) << 8 | low6 << 16;
    const uint32_t is3 = 0u - three, is2 = (0u - two) & ~is3;
    return (w3 & is3) | (w2 & is2) | (c & ~(is3 | is2));
}

// Branch-light: eight units a step, packed in one go when all are ASCII,
// else each stored as a whole word and the output advanced by its length;
// the last units, where a word's store would pass end, by the plain loop.
inline Encoded utf8_fast(const unsigned char *utf16, size_t n, unsigned char *out, unsigned char *end) {
    constexpr size_t kStep = 8;
    // Eight units of at most three bytes, each stored as four.
    constexpr size_t kStepRoom = facts_of(OutputForm::utf8).most_bytes * (kStep - 1) + 4;
    size_t i = 0;
    for (; i + kStep <= n && static_cast<size_t>(end - out) >= kStepRoom; i += kStep) {
        uint32_t w[4];
        std::memcpy(w, utf16 + 2 * i, sizeof w);
        if (((w[0] | w[1] | w[2] | w[3]) & 0xFF80FF80u) == 0) {
            // Two ASCII units a word: their low bytes side by side.
            for (int k = 0; k < 4; k += 2) {
                const uint32_t packed = (w[k] & 0xFF) | (w[k] >> 8 & 0xFF00) | (w[k + 1] & 0xFF) << 16 |
                                        (w[k + 1] >> 8 & 0xFF00) << 16;
                std::memcpy(out + 2 * k, &packed, 4);
            }
            out += kStep;
            continue;
        }
        for (size_t k = 0; k < kStep; ++k) {
            size_t length;
            const uint32_t bytes = utf8_word(utf16_unit(utf16, i + k), length);
            std::memcpy(out, &bytes, 4);
            out += length;
        }
    }
    for (; i < n && static_cast<size_t>(end - out) >= 4; ++i) {
        size_t length;
        const uint32_t bytes = utf8_word(utf16_unit(utf16, i), length);
        std::memcpy(out, &bytes, 4);
        out += length;
    }
    const Encoded rest = utf8_plain(utf16 + 2 * i, n - i, out, end);
    return {i + rest.units, rest.out};
}

// The encoder's variants: utf8_plain, the reference, utf8_fast and four
// vector ones: eight units a step with SSSE3; sixteen with AVX2, each unit
// widened to a 32-bit word (kept as the AVX-512 encoder's tail and as the
// benchmark's baseline for the next); sixteen with AVX2 from 16-bit lanes,
// behind an ASCII test of sixty-four, the one chosen with AVX2; and
// sixty-four with AVX-512's byte compress. Each gives exactly what
// utf8_plain gives for the same arguments.
using Utf8Encoder = Encoded (*)(const unsigned char *utf16, size_t n, unsigned char *out, unsigned char *end);

Encoded utf8_plain_variant(const unsigned char *utf16, size_t n, unsigned char *out, unsigned char *end);
Encoded utf8_fast_variant(const unsigned char *utf16, size_t n, unsigned char *out, unsigned char *end);
Encoded utf8_ssse3(const unsigned char *utf16, size_t n, unsigned char *out, unsigned char *end);
Encoded utf8_avx2(const unsigned char *utf16, size_t n, unsigned char *out, unsigned char *end);
Encoded utf8_avx2_mixed(const unsigned char *utf16, size_t n, unsigned char *out, unsigned char *end);
Encoded utf8_avx512(const unsigned char *utf16, size_t n, unsigned char *out, unsigned char *end);

// Every variant by name, from the plainest up; the choice at load time is
// the last one the CPU runs (variants.h), never the reference.
using NamedUtf8Encoder = wuk::Variant<Utf8Encoder>;
inline constexpr NamedUtf8Encoder kUtf8Encoders[] = {
    {"plain", utf8_plain_variant, 0},
    {"fast", utf8_fast_variant, 0},
    {"ssse3", utf8_ssse3, wuk::kSsse3},
    {"avx2", utf8_avx2, wuk::kAvx2},
    {"avx2_mixed", utf8_avx2_mixed, wuk::kAvx2},
    {"avx512", utf8_avx512, wuk::kAvx2 | wuk::kAvx512Vbmi2 | wuk::kPopcnt},
};

}  // namespace wuk_utf8

extern "C" {
// The variant this CPU runs best, chosen once when the object is loaded.
wuk_utf8::Encoded wuk_best_utf8_encoder(const unsigned char *utf16, size_t n, unsigned char *out, unsigned char *end);
// Its resolver, for the tests.
wuk_utf8::Utf8Encoder wuk_pick_utf8_encoder();
}
