// The calls into a reverse module on UTF-8, UTF-16LE or UCS-4 input.
//
// UTF-16LE goes to the module as it is. UTF-8 and UCS-4 are decoded a chunk
// at a time into UTF-16LE units on the stack; the module converts runs of
// them, and the frame itself writes, between the runs, what must carry the
// source's bytes: the forms of characters with no cell and of the first
// letters of hex form texts. Which characters have no cell the module
// says: a probe converts the units on a copy of the descriptor that
// discards them, and its count tells.
#include "encode/encode_frame.h"

#include <algorithm>
#include <cerrno>

#include "common/hex_form.h"
#include "common/restore_hex.h"
#include "encode/cut_tail.h"
#include "utf8/utf8_decode.h"

namespace encode {
namespace {

constexpr size_t kUnitBytes = 2;
constexpr size_t kChunkUnits = 512;
// A hex form text in UTF-16LE units: what the module reads from a letter.
constexpr size_t kFormTextBytes = wuk::kHexFormLength * kUnitBytes;

uint32_t unit_at(const unsigned char *units, size_t k) {
    return uint32_t{units[kUnitBytes * k]} | uint32_t{units[kUnitBytes * k + 1]} << 8;
}

bool high_surrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool low_surrogate(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Units of the character that starts at unit k of units[0..n): 2 for a pair.
size_t character_units(const unsigned char *units, size_t k, size_t n) {
    return k + 1 < n && high_surrogate(unit_at(units, k)) && low_surrogate(unit_at(units, k + 1)) ? 2 : 1;
}

uint32_t scalar_at(const unsigned char *units, size_t k, size_t n) {
    const uint32_t u = unit_at(units, k);
    if (character_units(units, k, n) == 1) return u;
    return 0x10000 + ((u - 0xD800) << 10) + (unit_at(units, k + 1) - 0xDC00);
}

// Where a block that more input follows may end: before the start of a hex
// form text among its last units (units[0..n)), which the rest may
// complete. n when none.
size_t form_safe_end(const unsigned char *units, size_t n) {
    const size_t from = n > wuk::kHexFormLength - 1 ? n - (wuk::kHexFormLength - 1) : 0;
    for (size_t j = from; j < n; ++j)
        if (wuk::begins_form_text([&](size_t k) { return unit_at(units, j + k); }, n - j)) return j;
    return n;
}

uint32_t read_unit(const unsigned char *p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8; }

bool form_text_at(const unsigned char *units, size_t j, size_t n) {
    return j + wuk::kHexFormLength <= n &&
           wuk::is_hex_form(wuk::read_form_units<kUnitBytes>(units + j * kUnitBytes, read_unit), {true, true});
}

// The UTF-8 bytes of a scalar value; their number.
size_t utf8_bytes(uint32_t c, unsigned char (&b)[4]) {
    if (c < 0x80) {
        b[0] = static_cast<unsigned char>(c);
        return 1;
    }
    if (c < 0x800) {
        b[0] = static_cast<unsigned char>(0xC0 | c >> 6);
        b[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        b[0] = static_cast<unsigned char>(0xE0 | c >> 12);
        b[1] = static_cast<unsigned char>(0x80 | (c >> 6 & 0x3F));
        b[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        return 3;
    }
    b[0] = static_cast<unsigned char>(0xF0 | c >> 18);
    b[1] = static_cast<unsigned char>(0x80 | (c >> 12 & 0x3F));
    b[2] = static_cast<unsigned char>(0x80 | (c >> 6 & 0x3F));
    b[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    return 4;
}

uint32_t ucs4_at(const unsigned char *p) {
    uint32_t w;
    __builtin_memcpy(&w, p, 4);
    return w;
}

bool ucs4_character(uint32_t w) { return w <= 0x10FFFF && (w < 0xD800 || w > 0xDFFF); }

// UCS-4 words to UTF-16LE units, as the UTF-8 decoder stops: a word that is
// no character is a fault of its 4 bytes, a partial word at the end waits.
wuk_utf8::Decoded decode_ucs4(const unsigned char *in, size_t n, unsigned char *out, size_t room) {
    size_t i = 0, k = 0;
    for (; i + 4 <= n; i += 4) {
        const uint32_t c = ucs4_at(in + i);
        if (!ucs4_character(c)) return {i, k, wuk_utf8::DecodeStop::illegal};
        if (room - k < wuk_utf8::utf16_units(c)) return {i, k, wuk_utf8::DecodeStop::full};
        if (c < 0x10000) {
            wuk_utf8::put_unit(out, k++, c);
        } else {
            wuk_utf8::put_unit(out, k++, 0xD800 | (c - 0x10000) >> 10);
            wuk_utf8::put_unit(out, k++, 0xDC00 | (c & 0x3FF));
        }
    }
    return {i, k, i == n ? wuk_utf8::DecodeStop::end : wuk_utf8::DecodeStop::need_more};
}

// Source bytes of the characters in units[0..k) decoded from src, which is
// well formed there.
size_t source_bytes(Source source, const unsigned char *src, const unsigned char *units, size_t k) {
    if (source == Source::utf16le) return kUnitBytes * k;
    size_t bytes = 0;
    for (size_t j = 0; j < k;) {
        const size_t pair = high_surrogate(unit_at(units, j)) ? 2 : 1;
        bytes += source == Source::ucs4 ? 4 : wuk_utf8::lead_facts(src[bytes]).length;
        j += pair;
    }
    return bytes;
}

struct Frame {
    const icv_module &m;
    icv_state &cd;
    unsigned char *out;
    unsigned char *out_end;
    bool input_ends;  // the last block ends the whole input

    size_t room() const { return static_cast<size_t>(out_end - out); }
};

struct CallResult {
    size_t units;  // units taken
    int error;     // 0, E2BIG, EILSEQ, EINVAL
};

// The module on units[0..n) into the frame's room. On E2BIG the count the
// module took for the character it stopped at is given back: the same
// character on its own into the same room counts the same (a replacement
// writer counts before it knows that the replacement fits).
CallResult module_call(Frame &f, const unsigned char *units, size_t bytes) {
    size_t done = 0;
    for (;;) {
        char *in = const_cast<char *>(reinterpret_cast<const char *>(units + done));
        char *out = reinterpret_cast<char *>(f.out);
        size_t inleft = bytes - done, outleft = f.room();
        errno = 0;
        const size_t result = f.m.iconv(&f.cd, &in, &inleft, &out, &outleft);
        const int error = result == ICV_FAILED ? errno : 0;
        const size_t taken = (bytes - done) - inleft;
        done += taken;
        f.out = reinterpret_cast<unsigned char *>(out);
        if (error == E2BIG) {
            icv_state probe = f.cd;
            probe.non_identical_count = 0;
            char *pin = const_cast<char *>(reinterpret_cast<const char *>(units + done));
            size_t pinleft = std::min(bytes - done, kFormTextBytes);
            unsigned char scratch[kLeastRoom];
            char *pout = reinterpret_cast<char *>(scratch);
            size_t poutleft = std::min(f.room(), sizeof scratch);
            f.m.iconv(&probe, &pin, &pinleft, &pout, &poutleft);
            f.cd.non_identical_count = static_cast<int32_t>(static_cast<uint32_t>(f.cd.non_identical_count) -
                                                            static_cast<uint32_t>(probe.non_identical_count));
        }
        // A module that returns success short of the end is asked again,
        // while it moves on.
        if (error != 0 || done == bytes || taken == 0) return {done / kUnitBytes, error};
    }
}

// Whether the module maps some character of units[0..n) to no cell: the
// units converted on a copy of cd that discards such characters, counts
// them and writes and restores no form.
bool any_no_cell(const Frame &f, const unsigned char *units, size_t n) {
    icv_state probe = f.cd;
    probe.behavior = FLAG_NON_IDENTICAL_DISCARD;
    probe.non_identical_count = 0;
    // Each character writes at most 4 bytes for a unit.
    unsigned char scratch[kChunkUnits * 4];
    char *in = const_cast<char *>(reinterpret_cast<const char *>(units));
    char *out = reinterpret_cast<char *>(scratch);
    size_t inleft = n * kUnitBytes, outleft = sizeof scratch;
    f.m.iconv(&probe, &in, &inleft, &out, &outleft);
    return probe.non_identical_count != 0;
}

// The first character of units[0..n) with no cell, or n; the span that
// holds one halved until one character is left (never between the units
// of a pair).
size_t first_no_cell(const Frame &f, const unsigned char *units, size_t n) {
    if (n == 0 || !any_no_cell(f, units, n)) return n;
    size_t at = 0, span = n;
    while (span > character_units(units, at, n)) {
        size_t half = span / 2;
        if (high_surrogate(unit_at(units, at + half - 1)) && character_units(units, at + half - 1, n) == 2) ++half;
        if (half >= span) break;
        if (any_no_cell(f, units + at * kUnitBytes, half)) {
            span = half;
        } else {
            at += half;
            span -= half;
        }
    }
    return at;
}

// The "NI--" forms of bytes[0..n) through the module's policy, on a copy
// of cd committed only when all of them fit. Counted as one character
// unless `uncounted`.
bool write_forms(Frame &f, const unsigned char *bytes, size_t n, bool uncounted) {
    if (f.m.non_identical == nullptr) return false;
    icv_state attempt = f.cd;
    if (uncounted) attempt.behavior = FLAG_NON_IDENTICAL_REPLACE_HEX;
    const unsigned char *after = bytes + n;
    unsigned char *out = f.out;
    size_t outleft = f.room();
    if (f.m.non_identical(&after, &out, &outleft, &attempt, static_cast<int>(n)) == -1) return false;
    f.out = out;
    if (!uncounted) f.cd = attempt;
    return true;
}

// The illegal-input policy on the n bytes at p, the rest of the input
// behind them: 1 handled, 0 no flag handles it, -1 no room.
int illegal_policy(Frame &f, const unsigned char *p, size_t n, size_t left) {
    if ((f.cd.behavior & FLAG_MASK_ILLEGAL) == 0 || f.m.illegal == nullptr) return 0;
    icv_state attempt = f.cd;
    const unsigned char *after = p + n;
    size_t inleft = left - n;
    unsigned char *out = f.out;
    size_t outleft = f.room();
    if (f.m.illegal(&after, &inleft, &out, &outleft, &attempt, static_cast<int>(n)) == -1) return -1;
    f.out = out;
    f.cd = attempt;
    return 1;
}

// A character cut by the end of the last block, in[at..size): the policy
// of cut_tail.h. 1 handled, 0 not handled, -1 no room.
int cut_tail_policy(Frame &f, const unsigned char *tail, size_t n) {
    size_t outleft = f.room();
    switch (write_cut_tail(f.m.illegal, f.m.invalid, f.cd, tail, n, f.input_ends, &f.out, &outleft)) {
    case TailOutcome::handled: return 1;
    case TailOutcome::refused: return 0;
    case TailOutcome::no_room: break;
    }
    return -1;
}

struct Progress {
    size_t consumed;
    Stop stop;
    size_t error_length;
    uint32_t character;
};

Progress stopped(size_t at, int error, size_t length = 0, uint32_t character = kNoCharacter) {
    const Stop stop = error == E2BIG ? Stop::no_room : error == EINVAL ? Stop::incomplete : Stop::illegal;
    return {at, stop, length, character};
}

// The module's refusal at `at` of in[0..size), named.
Progress refused(const unsigned char *in, size_t size, size_t at, int error) {
    if (error == E2BIG) return stopped(at, E2BIG);
    if (error == EINVAL) return stopped(at, EINVAL, size - at);
    const size_t units = (size - at) / kUnitBytes;
    if (units == 0) return stopped(at, error, size - at);
    const uint32_t u = unit_at(in + at, 0);
    const size_t length = character_units(in + at, 0, units);
    const bool lone = length == 1 && (high_surrogate(u) || low_surrogate(u));
    return stopped(at, error, length * kUnitBytes, lone ? kNoCharacter : scalar_at(in + at, 0, units));
}

// UTF-16LE input: the module's own; the frame holds back what more input
// may change and names the character a refusal is about.
Progress encode_utf16le(Frame &f, const unsigned char *in, size_t size, bool final) {
    size_t end = size;
    // High surrogates just before a held one are lone, which the module
    // could tell of the last it is given only with the next unit in its
    // input: the frame gives them to the policy itself, as the module would.
    size_t lone_before_end = 0;
    if (!final) {
        end = size / kUnitBytes * kUnitBytes;
        if ((f.cd.behavior & FLAG_MASK_RESTORE) != 0 || wuk::writes_hex_forms(f.cd.behavior))
            end = form_safe_end(in, end / kUnitBytes) * kUnitBytes;
        // After the form text's start: a surrogate ends none.
        if (end > 0 && high_surrogate(unit_at(in, end / kUnitBytes - 1))) {
            end -= kUnitBytes;
            while (end > 0 && high_surrogate(unit_at(in, end / kUnitBytes - 1))) {
                end -= kUnitBytes;
                ++lone_before_end;
            }
        }
    }
    size_t at = 0;
    if (end > 0) {
        const CallResult c = module_call(f, in, end);
        at = c.units * kUnitBytes;
        // The module stops with EINVAL only at a tail cut by the end of the
        // last block (an odd byte, a high surrogate, or both).
        if (c.error == EINVAL) {
            const int r = cut_tail_policy(f, in + at, size - at);
            if (r != 1) return stopped(at, r == -1 ? E2BIG : EINVAL, size - at);
            at = size;
        } else if (c.error != 0) {
            return refused(in, size, at, c.error);
        }
    }
    for (; lone_before_end > 0; --lone_before_end) {
        const int r = illegal_policy(f, in + at, kUnitBytes, size - at);
        if (r != 1) return stopped(at, r == -1 ? E2BIG : EILSEQ, kUnitBytes);
        at += kUnitBytes;
    }
    return {at, Stop::end, 0, kNoCharacter};
}

// One chunk of decoded units, units[0..n) from src: runs through the
// module, the frame's forms between them. Returns the units taken and the
// progress in source bytes (relative to src) when it stops early.
struct ChunkResult {
    size_t units;
    bool stopped;
    Progress progress;
};

ChunkResult encode_chunk(Frame &f, Source source, const unsigned char *src, const unsigned char *units, size_t n) {
    // A form text is restored by a step that restores (the module's), escaped
    // by one that writes forms only.
    const bool escaping = (f.cd.behavior & FLAG_MASK_RESTORE) == 0 && wuk::writes_hex_forms(f.cd.behavior);
    const bool own_forms = wuk::writes_non_identical_forms(f.cd.behavior);
    const bool restoring = (f.cd.behavior & FLAG_MASK_RESTORE) != 0;
    // The source position of unit k, kept moving forward.
    size_t known_unit = 0, known_byte = 0;
    auto source_at = [&](size_t k) {
        known_byte += source_bytes(source, src + known_byte, units + known_unit * kUnitBytes, k - known_unit);
        known_unit = k;
        return known_byte;
    };
    // After a character with no cell is found the runs probed are kept
    // short and let grow with each clean one, so that text dense with such
    // characters converts in linear time.
    size_t window = SIZE_MAX;

    size_t k = 0;
    size_t letter = 0;  // the next first letter of a form text from k, or n
    bool letter_known = false;
    while (k < n) {
        if (!letter_known || letter < k) {
            letter = n;
            if (escaping)
                for (size_t j = k; j < n; ++j)
                    if (form_text_at(units, j, n)) {
                        letter = j;
                        break;
                    }
            letter_known = true;
        }
        size_t stop = letter;
        if (own_forms) {
            size_t span = std::min(stop - k, window);
            if (span < stop - k) {
                if (character_units(units, k + span - 1, n) == 2) ++span;
                // Where the window ends the module's input, no form text to
                // restore is cut: it ends before the form, or after it.
                while (restoring && span < stop - k) {
                    const size_t safe = form_safe_end(units + k * kUnitBytes, span);
                    if (safe > 0) {
                        span = safe;
                        break;
                    }
                    span = std::min(stop - k, span + wuk::kHexFormLength);
                }
            }
            const size_t first = k + first_no_cell(f, units + k * kUnitBytes, span);
            if (first < k + span) {
                stop = first;
                window = 1;
            } else {
                stop = k + span;
                window = window < (size_t{1} << 20) ? 2 * window : SIZE_MAX;
            }
        }
        if (stop > k) {
            const CallResult c = module_call(f, units + k * kUnitBytes, (stop - k) * kUnitBytes);
            if (c.error != 0) {
                const size_t at = k + c.units;
                const size_t byte = source_at(at);
                const size_t length = source_bytes(source, src + byte, units + at * kUnitBytes, character_units(units, at, n));
                return {at, true, stopped(byte, c.error, length, scalar_at(units, at, n))};
            }
            k = stop;
            continue;
        }
        // A character the frame writes itself: the first letter of a form
        // text, or a character with no cell, as the forms of its bytes.
        const size_t byte = source_at(k);
        const size_t length = character_units(units, k, n);
        const uint32_t c = scalar_at(units, k, n);
        unsigned char bytes[4];
        const size_t count = utf8_bytes(c, bytes);
        const bool is_letter = k == letter;
        if (!write_forms(f, bytes, count, is_letter)) {
            const int error = f.m.non_identical == nullptr ? EILSEQ : E2BIG;
            return {k, true, stopped(byte, error, source_bytes(source, src + byte, units + k * kUnitBytes, length), c)};
        }
        k += length;
    }
    return {n, false, {}};
}

// UTF-8 or UCS-4 input, a chunk of units at a time.
Progress encode_decoded(Frame &f, Source source, const unsigned char *in, size_t size, bool final) {
    unsigned char units[kChunkUnits * kUnitBytes];
    const bool holds_forms = (f.cd.behavior & FLAG_MASK_RESTORE) != 0 || wuk::writes_hex_forms(f.cd.behavior);
    size_t pos = 0;
    while (pos < size) {
        const wuk_utf8::Decoded d = source == Source::utf8
                                        ? wuk_utf8::decode_utf8_fast(in + pos, size - pos, units, kChunkUnits)
                                        : decode_ucs4(in + pos, size - pos, units, kChunkUnits);
        size_t n = d.produced;
        // Units that more input may join into a form text wait: at the
        // chunk's end, or at the block's end unless it is the last.
        // (A UCS-4 word cut by the end may be a letter of one.)
        const bool more_may_follow =
            d.stop == wuk_utf8::DecodeStop::full ||
            (!final && (d.stop == wuk_utf8::DecodeStop::end || d.stop == wuk_utf8::DecodeStop::need_more));
        if (holds_forms && more_may_follow) n = form_safe_end(units, n);
        const size_t chunk_bytes = n == d.produced ? d.consumed : source_bytes(source, in + pos, units, n);
        const ChunkResult c = encode_chunk(f, source, in + pos, units, n);
        if (c.stopped) {
            Progress p = c.progress;
            p.consumed += pos;
            return p;
        }
        pos += chunk_bytes;
        if (n < d.produced) {
            // Held back at the block's end; at a chunk's end, the next chunk
            // starts with it.
            if (d.stop != wuk_utf8::DecodeStop::full) return {pos, Stop::end, 0, kNoCharacter};
            continue;
        }
        switch (d.stop) {
        case wuk_utf8::DecodeStop::end:
        case wuk_utf8::DecodeStop::full: break;
        case wuk_utf8::DecodeStop::need_more: {
            if (!final) return {pos, Stop::end, 0, kNoCharacter};
            const int r = cut_tail_policy(f, in + pos, size - pos);
            if (r == 1) return {size, Stop::end, 0, kNoCharacter};
            return stopped(pos, r == -1 ? E2BIG : EINVAL, size - pos);
        }
        case wuk_utf8::DecodeStop::illegal: {
            const size_t length = source == Source::utf8 ? wuk_utf8::illegal_length(in + pos, size - pos) : 4;
            const int r = illegal_policy(f, in + pos, length, size - pos);
            if (r != 1) return stopped(pos, r == -1 ? E2BIG : EILSEQ, length);
            pos += length;
            break;
        }
        }
    }
    return {pos, Stop::end, 0, kNoCharacter};
}

}  // namespace

Encoded encode_block(const icv_module &m, icv_state &cd, Source source, const unsigned char *in, size_t size,
                     bool final, unsigned char *out, size_t room, bool input_ends) {
    const uint32_t count_before = static_cast<uint32_t>(cd.non_identical_count);
    Frame f{m, cd, out, out + room, final && input_ends};
    const Progress p = size == 0 ? Progress{0, Stop::end, 0, kNoCharacter}
                       : source == Source::utf16le ? encode_utf16le(f, in, size, final)
                                                   : encode_decoded(f, source, in, size, final);
    const int error = p.stop == Stop::end        ? 0
                      : p.stop == Stop::no_room  ? E2BIG
                      : p.stop == Stop::illegal  ? EILSEQ
                                                 : EINVAL;
    return {p.consumed,
            static_cast<size_t>(f.out - out),
            p.stop,
            error,
            p.error_length,
            p.character,
            static_cast<uint32_t>(cd.non_identical_count) - count_before};
}

}  // namespace encode
