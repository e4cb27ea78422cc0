// EUC-JP text to eucJP process code, a block at a time.
//
// The loop keeps no per-character state and makes no call: runs of ASCII
// are found a word at a time and widened in one pass, and each multi-byte
// character is built in line with the layout of the module's
// __get_eucwchar (process_code.h). A run checks the loaded module's
// builder against build_value over every input the loop can give it before
// using the loop, and a test holds the loop to the splitter eucjp_next_char
// followed by the module's builder, character by character.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "eucjp/eucjp_bytes.h"
#include "eucjp/process_code.h"
#include "common/stack_alignment.h"
#include "common/variants.h"

namespace eucjp {

static_assert(std::endian::native == std::endian::little, "process code is stored little-endian");

enum class Stop {
    end,        // all the text given was read
    need_more,  // the text ends inside a character
    invalid,    // no character starts at text[consumed]
    full        // no room for the next value
};

struct Decoded {
    size_t consumed;  // text bytes read
    size_t produced;  // values written
    Stop stop;
};

// A run of ASCII bytes at text, of at most n bytes, widened to values at
// out. Whole words are widened and stored before their top bits are
// tested, so that the word that ends the run needs no byte loop: the values
// stored past the run's end lie within the n given and are overwritten by
// whatever comes next. Returns the run's length.
inline size_t widen_ascii(const unsigned char *text, size_t n, unsigned char *out) {
    constexpr uint32_t kTopBits = 0x80808080u;
    size_t i = 0;
    // Eight bytes a step, as two 32-bit words: the same code suits the
    // 32-bit build, which has no 64-bit registers.
    for (; i + 8 <= n; i += 8) {
        uint32_t low, high;
        std::memcpy(&low, text + i, 4);
        std::memcpy(&high, text + i + 4, 4);
        for (int b = 0; b < 4; ++b) {
            const uint32_t lv = (low >> (8 * b)) & 0xFF, hv = (high >> (8 * b)) & 0xFF;
            std::memcpy(out + 4 * (i + b), &lv, 4);
            std::memcpy(out + 4 * (i + 4 + b), &hv, 4);
        }
        if (((low | high) & kTopBits) != 0) {
            if ((low & kTopBits) != 0) return i + static_cast<size_t>(std::countr_zero(low & kTopBits) >> 3);
            return i + 4 + static_cast<size_t>(std::countr_zero(high & kTopBits) >> 3);
        }
    }
    for (; i < n && text[i] < 0x80; ++i) {
        const uint32_t v = text[i];
        std::memcpy(out + 4 * i, &v, 4);
    }
    return i;
}

// A run of JIS X 0208 characters (two graphic bytes each), up to `most`
// characters. Returns their number.
inline size_t build_kanji_run(const unsigned char *text, size_t most, unsigned char *out) {
    size_t j = 0;
    for (; j < most; ++j) {
        const uint8_t first = text[2 * j], second = text[2 * j + 1];
        if (!graphic(first) || !graphic(second)) break;
        const uint32_t v = build_value(1, first, second);
        std::memcpy(out + 4 * j, &v, 4);
    }
    return j;
}

// Turns text[0..n) into values at out, at most `room` of them, stopping at
// the first byte that is not a whole character.
inline Decoded decode_text(const unsigned char *text, size_t n, unsigned char *out, size_t room) {
    size_t i = 0, k = 0;
    auto put = [&](uint32_t v) {
        std::memcpy(out + 4 * k, &v, 4);
        ++k;
    };
    while (i < n) {
        if (k == room) return {i, k, Stop::full};
        const uint8_t lead = text[i];
        if (eucjp::ascii(lead)) {
            const size_t run = widen_ascii(text + i, n - i < room - k ? n - i : room - k, out + 4 * k);
            i += run;
            k += run;
            continue;
        }
        if (graphic(lead)) {
            const size_t pairs = (n - i) / 2;
            const size_t run = build_kanji_run(text + i, pairs < room - k ? pairs : room - k, out + 4 * k);
            i += 2 * run;
            k += run;
            if (run > 0) continue;
            // The lead's trail is missing or not graphic.
            return {i, k, i + 1 >= n ? Stop::need_more : Stop::invalid};
        }
        if (lead == kSingleShift2) {
            if (i + 1 >= n) return {i, k, Stop::need_more};
            if (!graphic(text[i + 1])) return {i, k, Stop::invalid};
            put(build_value(2, text[i + 1], 0));
            i += 2;
        } else if (lead == kSingleShift3) {
            if (i + 1 >= n) return {i, k, Stop::need_more};
            if (!graphic(text[i + 1])) return {i, k, Stop::invalid};
            if (i + 2 >= n) return {i, k, Stop::need_more};
            if (!graphic(text[i + 2])) return {i, k, Stop::invalid};
            put(build_value(3, text[i + 1], text[i + 2]));
            i += 3;
        } else if (c1_control(lead)) {
            put(build_value(0, lead, 0));
            i += 1;
        } else {
            return {i, k, Stop::invalid};  // A0, FF
        }
    }
    return {i, k, Stop::end};
}

// The bytes of an invalid sequence as seen, up to the one that broke it.
inline size_t invalid_length(const unsigned char *text, size_t size) {
    const unsigned char lead = text[0];
    size_t n = 1;
    if (lead == kSingleShift3 && size >= 2 && graphic(text[1])) n = 3;
    else if (lead == kSingleShift2 || lead == kSingleShift3 || graphic(lead)) n = 2;
    return n < size ? n : size;
}

// The module's builder is the authority on process code: the text decoder
// builds values in line only when they are the builder's. The builder is
// asked for every byte it can be given in each place (each lead and trail
// byte, with the others at both ends of their range), which is enough to
// tell another layout; the test suite holds the two equal over every byte
// pair.
inline bool builder_agrees(wchar_t (*get)(int, uint8_t, uint8_t)) {
    auto same = [get](int code_set, int first, int second) {
        const auto f = static_cast<uint8_t>(first), s = static_cast<uint8_t>(second);
        return static_cast<uint32_t>(get(code_set, f, s)) == build_value(code_set, f, s);
    };
    for (int b = 0; b < 0x100; ++b)
        if ((b < 0x80 || c1_control(static_cast<uint8_t>(b))) && !same(0, b, 0)) return false;
    for (int b = 0xA1; b <= 0xFE; ++b) {
        if (!same(2, b, 0)) return false;
        for (int code_set : {1, 3})
            for (int other : {0xA1, 0xFE})
                if (!same(code_set, b, other) || !same(code_set, other, b)) return false;
    }
    return true;
}

// `high` marks the bytes of a chunk with the top bit set, the chunk
// starting at a character boundary, every marked byte read as the first
// byte of a pair unless it is the second of one. Returns the positions that
// are second bytes: the odd positions of each run of marked bytes, counted
// from the run's start, each carried one place on. A marked byte at bit 31
// gets no second byte here; its pair reaches past the chunk. The carry of
// the addition runs through each run of marked bytes that starts at an odd
// position and flips the parity of the run. The vector decoder needs it
// beyond what its compares give.
inline constexpr uint32_t second_bytes(uint32_t high) {
    constexpr uint32_t kEven = 0x55555555u;
    const uint32_t follows_first = high << 1;
    const uint32_t odd_starts = high & ~kEven & ~follows_first;
    const uint32_t carried = odd_starts + high;
    return (kEven ^ (carried << 1)) & follows_first;
}

// The block decoder's variants: the scalar decode_text, the reference, and
// a vector one that takes whole chunks of ASCII and JIS X 0208 text at a
// time and leaves everything else to it. Each gives exactly what
// decode_text gives for the same arguments, and writes only within the room
// given.
using TextDecoder = Decoded (*)(const unsigned char *text, size_t n, unsigned char *out, size_t room);

Decoded decode_text_scalar(const unsigned char *text, size_t n, unsigned char *out, size_t room);
// 32-byte chunks; counts the bits of its masks with popcnt.
Decoded decode_text_avx2(const unsigned char *text, size_t n, unsigned char *out, size_t room);

// Every variant by name, from the plainest up; the choice at load time is
// the last one the CPU runs (variants.h).
using NamedTextDecoder = wuk::Variant<TextDecoder>;
inline constexpr NamedTextDecoder kTextDecoders[] = {
    {"scalar", decode_text_scalar, 0},
    {"avx2", decode_text_avx2, wuk::kAvx2 | wuk::kPopcnt},
};

}  // namespace eucjp

extern "C" {
// The variant this CPU runs best, chosen once when the program is loaded.
eucjp::Decoded wuk_best_text_decoder(const unsigned char *text, size_t n, unsigned char *out, size_t room);
// Its resolver: choose<kTextDecoders> of the features this CPU reports. The
// tests call it to see the choice made on the CPU they run on.
eucjp::TextDecoder wuk_pick_text_decoder();
}
