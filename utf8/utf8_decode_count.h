// The characters in whole UTF-8 or UTF-16LE text without decoding it: every
// UTF-8 byte but a continuation byte, every UTF-16LE unit but a low
// surrogate. A sum over bytes or units alone, so that pieces cut anywhere
// between characters add up to the whole. Each count comes twice: the
// plain byte loop, the reference, and one a 32-bit word at a time, equal
// to it for every text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace wuk_utf8 {

inline size_t utf8_characters_plain(const unsigned char *bytes, size_t n) {
    size_t count = 0;
    for (size_t i = 0; i < n; ++i) count += (bytes[i] & 0xC0) != 0x80;
    return count;
}

// Units from offset 1, by their high bytes; an odd last byte is no unit.
inline size_t utf16le_characters_plain(const unsigned char *bytes, size_t n) {
    size_t count = 0;
    for (size_t i = 1; i < n; i += 2) count += (bytes[i] & 0xFC) != 0xDC;
    return count;
}

// Per-byte tallies of 0 or 1 added into the byte lanes of a word, flushed
// before a lane can pass 255; the 32-bit build has no popcount to rely on.
struct LaneTally {
    static constexpr size_t kWordsPerFlush = 255;
    size_t total = 0;
    uint32_t lanes = 0;

    void flush() {
        const uint32_t pairs = (lanes & 0x00FF00FFu) + (lanes >> 8 & 0x00FF00FFu);
        total += (pairs & 0xFFFFu) + (pairs >> 16);
        lanes = 0;
    }
};

// Continuation bytes are 10xxxxxx: bit 7 set and bit 6, shifted up to bit
// 7 of the same byte, clear.
inline size_t utf8_characters_fast(const unsigned char *bytes, size_t n) {
    LaneTally t;  // the continuation bytes
    size_t i = 0;
    while (n - i >= 4) {
        const size_t words = (n - i) / 4 < LaneTally::kWordsPerFlush ? (n - i) / 4 : LaneTally::kWordsPerFlush;
        for (size_t w = 0; w < words; ++w, i += 4) {
            uint32_t x;
            std::memcpy(&x, bytes + i, 4);
            t.lanes += (x & ~(x << 1) & 0x80808080u) >> 7;
        }
        t.flush();
    }
    return i - t.total + utf8_characters_plain(bytes + i, n - i);
}

// Two units a word, their high bytes in bytes 1 and 3: a unit is a low
// surrogate when its high byte's top six bits are 110111, that is when the
// byte XOR DC, masked to those bits, is zero.
inline size_t utf16le_characters_fast(const unsigned char *bytes, size_t n) {
    LaneTally t;
    size_t i = 0;
    while (n - i >= 4) {
        const size_t words = (n - i) / 4 < LaneTally::kWordsPerFlush ? (n - i) / 4 : LaneTally::kWordsPerFlush;
        for (size_t w = 0; w < words; ++w, i += 4) {
            uint32_t x;
            std::memcpy(&x, bytes + i, 4);
            const uint32_t d = (x & 0xFC00FC00u) ^ 0xDC00DC00u;
            // Bit 7 of each byte set when the byte is not zero; no carry
            // crosses a byte.
            const uint32_t nonzero = ((d & 0x7F7F7F7Fu) + 0x7F7F7F7Fu) | d;
            t.lanes += (nonzero & 0x80008000u) >> 7;
        }
        t.flush();
    }
    return t.total + utf16le_characters_plain(bytes + i, n - i);
}

}  // namespace wuk_utf8
