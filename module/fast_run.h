// The fast path of the conversion loop: a run of ordinary characters, with
// no per-character call, no per-character room test and one commit for the
// run. Ordinary means: a valid value whose cell holds a character, that
// neither stops string mode nor may begin a hex form. Anything else ends
// the run and is left to the per-character path, which gives the same
// result for every ordinary character.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "code_set_tables.h"
#include "convert_char.h"
#include "euc_decode.h"
#include "hex_form.h"
#include "ordinary_kernels.h"

namespace wuk {

// Unaligned little-endian access; on a little-endian machine one move each.
inline uint32_t load_le32(const unsigned char *p) {
    if constexpr (std::endian::native == std::endian::little) {
        uint32_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

inline void store_le16(unsigned char *p, uint16_t unit) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, &unit, sizeof unit);
        return;
    }
    p[0] = static_cast<unsigned char>(unit);
    p[1] = static_cast<unsigned char>(unit >> 8);
}

// The UCS-2 value of an ordinary value at or above 0x80; kNoCharacter for
// a value the fast path leaves alone, as for a U+FFFD cell, since writing
// one counts it. JIS X 0208 is tested first: it is what Japanese text
// mostly holds.
inline uint16_t ordinary_unit(uint32_t value) {
    const uint32_t low = value & 0x7F;
    const uint32_t middle = (value >> 7) & 0x7F;
    constexpr uint32_t kTagAndHigh = kTagMask | 0x7Fu << 14;
    if ((value & kTagAndHigh) == kTagCodeSet1) {
        if (!in_94(middle) || !in_94(low)) return kNoCharacter;
        return _wuk_tbl_jisx0208_to_ucs2[(middle - 0x21) * kCells + (low - 0x21)];
    }
    if ((value & kTagAndHigh) == kTagCodeSet3) {
        if (!in_94(middle) || !in_94(low)) return kNoCharacter;
        return _wuk_tbl_jisx0212_to_ucs2[(middle - 0x21) * kCells + (low - 0x21)];
    }
    if ((value & kTagAndHigh) == kTagCodeSet2) {
        // Katakana A1-DF only; E0-FE have no character.
        if (middle != 0 || low - 0x21u > 0x5Fu - 0x21u) return kNoCharacter;
        return static_cast<uint16_t>(0xFF61 + (low - 0x21));
    }
    if ((value & kTagAndHigh) == kTagCodeSet0) {
        // ASCII with unexamined bits set (NUL excepted: it may stop string
        // mode), or an 8-bit value.
        if (middle == 0) return low != 0 ? static_cast<uint16_t>(low) : kNoCharacter;
        return value <= 0xFF ? static_cast<uint16_t>(value) : kNoCharacter;
    }
    return kNoCharacter;  // a high field other than 0
}

// Converts up to n ordinary characters; returns how many. Checked: the
// whole values that need a second look (NUL in string mode, I and N under
// restoration) end the run.
template <bool Checked>
inline size_t convert_ordinary(const unsigned char *in, unsigned char *out, size_t n, bool stop_at_nul, bool restore) {
    const unsigned char *p = in;
    const unsigned char *const end = in + kUnitBytes * n;
    for (; p != end; p += kUnitBytes, out += 2) {
        const uint32_t value = load_le32(p);
        uint16_t u;
        if (__builtin_expect(value < 0x80, 1)) {  // edict is mostly ASCII
            if (Checked && ((value == 0 && stop_at_nul) || (restore && begins_hex_form(value)))) break;
            u = static_cast<uint16_t>(value);
        } else {
            u = ordinary_unit(value);
            if (u == kNoCharacter) break;
        }
        store_le16(out, u);
    }
    return static_cast<size_t>(p - in) / kUnitBytes;
}

// The scalar kernel, for the call site to inline.
inline size_t kernel_scalar_inline(const unsigned char *in, unsigned char *out, size_t n, unsigned stops) {
    if (stops == 0) return convert_ordinary<false>(in, out, n, false, false);
    return convert_ordinary<true>(in, out, n, (stops & kStopAtNul) != 0, (stops & kStopAtHexStart) != 0);
}

// Converts ordinary characters from the cursors on, as long as input and
// room last, and moves the cursors past them. kernel is one of
// ordinary_kernels.h; the module's entry points pass the one chosen at load.
inline void fast_run(Cursors &c, const icv_state *cd, OrdinaryKernel kernel) {
    // A pending byte-order mark or big-endian output: per character.
    if (cd->bom_written == 0 || cd->little_endian != 1) return;
    const uint32_t behavior = cd->behavior;
    const bool stop_at_nul = cd->string_mode == 1 && (behavior & FLAG_KEEP_NUL) == 0;
    const bool restore = (behavior & FLAG_MASK_RESTORE) != 0;
    const unsigned stops = (stop_at_nul ? kStopAtNul : 0u) | (restore ? kStopAtHexStart : 0u);

    const size_t room = c.outleft / 2;
    const size_t n = c.inleft / kUnitBytes < room ? c.inleft / kUnitBytes : room;
    // Short runs stay inline: a call into a kernel costs more than a few
    // values take, and no kernel has a block below 8 values.
    constexpr size_t kShortRun = 8;
    const size_t done = n < kShortRun ? kernel_scalar_inline(c.in, c.out, n, stops) : kernel(c.in, c.out, n, stops);
    c.in += kUnitBytes * done;
    c.inleft -= kUnitBytes * done;
    c.out += 2 * done;
    c.outleft -= 2 * done;
}

}  // namespace wuk
