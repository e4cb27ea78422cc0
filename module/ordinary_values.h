// The ordinary-value rule of the fast run: which process-code values are
// converted without the per-character path, to what, and the scalar loop
// over them. Ordinary means: a valid value whose cell holds a character,
// that neither stops string mode nor may begin a hex form. The kernels and
// the fast run stand on this; the per-character path gives the same result
// for every ordinary value.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "module/code_set_tables.h"
#include "wchar/euc_decode.h"
#include "common/hex_form.h"

namespace wuk {

// Whole values that end a run under some descriptor settings.
inline constexpr unsigned kStopAtNul = 1;        // string mode: NUL
inline constexpr unsigned kStopAtHexStart = 2;   // restoration: 'I' and 'N'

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
    const uint32_t low = value & kFieldMask;
    const uint32_t middle = (value & kMiddleField) >> 7;
    if ((value & kTagAndHigh) == kTagCodeSet1) {
        if (!in_94(middle) || !in_94(low)) return kNoCharacter;
        return _wuk_tbl_jisx0208_to_ucs2[(middle - 0x21) * kCells + (low - 0x21)];
    }
    if ((value & kTagAndHigh) == kTagCodeSet3) {
        if (!in_94(middle) || !in_94(low)) return kNoCharacter;
        return _wuk_tbl_jisx0212_to_ucs2[(middle - 0x21) * kCells + (low - 0x21)];
    }
    if ((value & kTagAndHigh) == kTagCodeSet2) {
        if (middle != 0 || low - kKanaLowFirst > kKanaLowLast - kKanaLowFirst) return kNoCharacter;
        return static_cast<uint16_t>(kKanaToUnicode + low);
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

}  // namespace wuk
