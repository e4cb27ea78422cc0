// UTF-8 to UTF-16LE units, strict: no overlong form, no surrogate, nothing
// above U+10FFFF. A sequence that is not well formed is one fault of as many
// bytes as its maximal subpart (the longest start of a well-formed
// sequence, or its first byte alone), as Unicode recommends and ICU, Python
// and the WHATWG decoders do. Each decoder stops at the first fault and
// says why, as the EUC-JP text decoder does.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace wuk_utf8 {

static_assert(std::endian::native == std::endian::little);

enum class DecodeStop {
    end,        // all the text given was read
    need_more,  // the text ends inside a sequence that more bytes may complete
    illegal,    // text[consumed] begins a fault of illegal_length() bytes
    full        // no room for the next character's units
};

struct Decoded {
    size_t consumed;  // text bytes read, whole characters
    size_t produced;  // UTF-16 units written
    DecodeStop stop;
};

// The range of the byte after a lead byte, by the lead; the later
// continuation bytes are 80-BF. A lead of no sequence has an empty range.
struct LeadFacts {
    uint8_t length;  // bytes of the whole sequence
    uint8_t low, high;
};

inline constexpr LeadFacts lead_facts(uint8_t lead) {
    if (lead < 0x80) return {1, 0, 0};
    if (lead < 0xC2) return {0, 1, 0};
    if (lead < 0xE0) return {2, 0x80, 0xBF};
    if (lead == 0xE0) return {3, 0xA0, 0xBF};  // no overlong
    if (lead == 0xED) return {3, 0x80, 0x9F};  // no surrogate
    if (lead < 0xF0) return {3, 0x80, 0xBF};
    if (lead == 0xF0) return {4, 0x90, 0xBF};  // no overlong
    if (lead < 0xF4) return {4, 0x80, 0xBF};
    if (lead == 0xF4) return {4, 0x80, 0x8F};  // nothing above U+10FFFF
    return {0, 1, 0};
}

inline constexpr bool continuation(uint8_t b) { return (b & 0xC0) == 0x80; }

// How far text[0..n) holds a well-formed sequence from its start: the
// sequence's bytes when all are there (`whole`), else the bytes of its
// maximal subpart (at least 1 when n > 0).
struct Prefix {
    size_t bytes;
    bool whole;
    bool cut;  // the subpart reaches the end of the text: more bytes may complete it
};

inline constexpr Prefix sequence_prefix(const unsigned char *text, size_t n) {
    const LeadFacts f = lead_facts(text[0]);
    if (f.length == 0) return {1, false, false};
    size_t k = 1;
    for (; k < f.length; ++k) {
        if (k == n) return {k, false, true};
        const uint8_t b = text[k];
        const bool fits = k == 1 ? b >= f.low && b <= f.high : continuation(b);
        if (!fits) return {k, false, false};
    }
    return {k, true, false};
}

// The bytes of the fault that begins at text[0] (n > 0).
inline constexpr size_t illegal_length(const unsigned char *text, size_t n) { return sequence_prefix(text, n).bytes; }

// The scalar value of the whole sequence of `length` bytes at text.
inline constexpr uint32_t scalar_of(const unsigned char *text, size_t length) {
    switch (length) {
    case 1: return text[0];
    case 2: return uint32_t{text[0] & 0x1Fu} << 6 | (text[1] & 0x3Fu);
    case 3: return uint32_t{text[0] & 0x0Fu} << 12 | uint32_t{text[1] & 0x3Fu} << 6 | (text[2] & 0x3Fu);
    default:
        return uint32_t{text[0] & 0x07u} << 18 | uint32_t{text[1] & 0x3Fu} << 12 | uint32_t{text[2] & 0x3Fu} << 6 |
               (text[3] & 0x3Fu);
    }
}

// UTF-16 units of a scalar value: one, or a surrogate pair from U+10000.
inline constexpr size_t utf16_units(uint32_t c) { return c < 0x10000 ? 1 : 2; }

inline void put_unit(unsigned char *out, size_t k, uint32_t unit) {
    out[2 * k] = static_cast<unsigned char>(unit);
    out[2 * k + 1] = static_cast<unsigned char>(unit >> 8);
}

// One character at text[i] into out at unit k, both moved past it; false,
// with the reason in `stop`, when it cannot be taken.
inline bool decode_one(const unsigned char *text, size_t n, size_t &i, unsigned char *out, size_t room, size_t &k,
                       DecodeStop &stop) {
    const Prefix p = sequence_prefix(text + i, n - i);
    if (!p.whole) {
        stop = p.cut ? DecodeStop::need_more : DecodeStop::illegal;
        return false;
    }
    const uint32_t c = scalar_of(text + i, p.bytes);
    if (room - k < utf16_units(c)) {
        stop = DecodeStop::full;
        return false;
    }
    if (c < 0x10000) {
        put_unit(out, k++, c);
    } else {
        put_unit(out, k++, 0xD800 | (c - 0x10000) >> 10);
        put_unit(out, k++, 0xDC00 | (c & 0x3FF));
    }
    i += p.bytes;
    return true;
}

// The reference: one character at a time. `room` counts UTF-16 units.
inline Decoded decode_utf8_plain(const unsigned char *text, size_t n, unsigned char *out, size_t room) {
    size_t i = 0, k = 0;
    DecodeStop stop = DecodeStop::end;
    while (i < n)
        if (!decode_one(text, n, i, out, room, k, stop)) break;
    return {i, k, stop};
}

// From one 32-bit load at a time: ASCII four or eight bytes a step, widened
// in one pass, and the ASCII bytes before a word's first other byte; a 3-byte
// character (kana, kanji) and the rest of its run; a 2-byte character.
// Every other character, and the last bytes, as the reference takes them:
// the same result as decode_utf8_plain for the same arguments.
inline Decoded decode_utf8_fast(const unsigned char *text, size_t n, unsigned char *out, size_t room) {
    constexpr uint32_t kTopBits = 0x80808080u;
    size_t i = 0, k = 0;
    DecodeStop stop = DecodeStop::end;
    // Two ASCII bytes of a word, widened to two units side by side.
    const auto widen = [](uint32_t two) { return (two & 0xFF) | (two & 0xFF00) << 8; };
    // A lead 1110xxxx and two continuation bytes at the word's start:
    // well formed unless overlong (below U+0800) or a surrogate, the two
    // ranges lead_facts cuts from the second byte after E0 and ED. Its
    // scalar value, else 0.
    const auto three_bytes = [](uint32_t w) -> uint32_t {
        if ((w & 0xC0C0F0u) != 0x8080E0u) return 0;
        const uint32_t c = (w & 0x0Fu) << 12 | (w >> 2 & 0xFC0u) | (w >> 16 & 0x3Fu);
        return c >= 0x800 && (c & 0xF800u) != 0xD800u ? c : 0;
    };
    while (i < n) {
        if (n - i >= 4 && room - k >= 4) {
            uint32_t w;
            std::memcpy(&w, text + i, 4);
            if ((w & kTopBits) == 0) {
                // Two 32-bit words a step where both are ASCII: the 32-bit
                // build has no wider registers.
                uint32_t high;
                if (n - i >= 8 && room - k >= 8 && (std::memcpy(&high, text + i + 4, 4), (high & kTopBits) == 0)) {
                    const uint32_t units[4] = {widen(w), widen(w >> 16), widen(high), widen(high >> 16)};
                    std::memcpy(out + 2 * k, units, sizeof units);
                    i += 8;
                    k += 8;
                } else {
                    const uint32_t units[2] = {widen(w), widen(w >> 16)};
                    std::memcpy(out + 2 * k, units, sizeof units);
                    i += 4;
                    k += 4;
                }
                continue;
            }
            if (uint32_t c = three_bytes(w)) {
                // Kana and kanji come in runs: take the rest of the run here.
                do {
                    put_unit(out, k++, c);
                    i += 3;
                    if (n - i < 4 || room == k) break;
                    std::memcpy(&w, text + i, 4);
                } while ((c = three_bytes(w)) != 0);
                continue;
            }
            if ((w & 0x80u) == 0) {
                // The ASCII bytes before the word's first other byte.
                const int ascii = std::countr_zero(w & kTopBits) / 8;
                for (int b = 0; b < ascii; ++b) put_unit(out, k++, text[i++]);
                continue;
            }
            // A lead 110xxxxx other than C0 and C1 (overlong) and a
            // continuation byte.
            if ((w & 0xC0E0u) == 0x80C0u && (w & 0x1Eu) != 0) {
                put_unit(out, k++, (w & 0x1Fu) << 6 | (w >> 8 & 0x3Fu));
                i += 2;
                continue;
            }
        }
        if (!decode_one(text, n, i, out, room, k, stop)) break;
    }
    return {i, k, stop};
}

}  // namespace wuk_utf8
