// The fast run of the modules from UTF-16LE: a run of ordinary units, each
// looked up and written with no per-character call, room test or commit;
// the cursors move once, past the run. Anything else ends the run and is
// left to the per-character step (convert_loop.h), the reference the run is
// held to.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/cursors.h"
#include "common/hex_form.h"
#include "from_unicode/ucs2_to_euc.h"
#include "from_unicode/utf16le_input.h"
#include "wuk-iconv/wuk_iconv.h"

namespace wuk {

// Units that end a run under some descriptor settings.
inline constexpr unsigned kStopAtNul = 1;      // string mode: NUL
inline constexpr unsigned kStopAtLetters = 2;  // restoring or writing forms: 'I' and 'N'

// A kernel moves c past the run from c.in on; the stops are kStop* bits.
using RunKernel = void (*)(Cursors *c, unsigned stops);

// The stops of a descriptor. A letter that may begin a form text goes to
// the per-character step, which restores it (restores: a target of bytes)
// or escapes it.
inline unsigned run_stops(bool restores, const icv_state *cd) {
    const uint32_t behavior = cd->behavior;
    const bool nul = cd->string_mode == 1 && (behavior & FLAG_KEEP_NUL) == 0;
    const bool letters = (restores && (behavior & FLAG_MASK_RESTORE) != 0) || writes_hex_forms(behavior);
    return (nul ? kStopAtNul : 0u) | (letters ? kStopAtLetters : 0u);
}

// The euc_code of u when u is ordinary: no surrogate, no stop, a cell the
// target carries. kNoCell otherwise.
template <typename Target>
inline uint16_t ordinary_cell(uint16_t u, unsigned stops) {
    if (u < 0x80) {
        if (u == 0 && (stops & kStopAtNul) != 0) return kNoCell;
        if (begins_hex_form(u) && (stops & kStopAtLetters) != 0) return kNoCell;
    } else if (is_high_surrogate(u) || is_low_surrogate(u)) {
        return kNoCell;
    }
    const uint16_t euc_code = ucs2_to_euc_code(u);
    if (euc_code == kNoCell || !Target::carries(euc_code)) return kNoCell;
    return euc_code;
}

// No block step: every unit through ordinary_cell.
struct NoBlocks {
    static constexpr size_t kUnits = 0;
    static size_t convert(const unsigned char *, unsigned char *&, unsigned) { return 0; }
};

// The run, with the block step Blocks: with at least Blocks::kUnits units
// in reach, Blocks::convert takes ordinary units from p on (at most kUnits,
// moving o past their bytes and writing no byte beyond them) and returns
// how many; when it takes none, one unit goes through ordinary_cell. The
// room is reckoned at the target's longest cell, so a stretch of k units
// needs no test of it.
template <typename Target, typename Blocks>
inline void run_units(Cursors &c, unsigned stops) {
    constexpr size_t kBlockBytes = Blocks::kUnits * kUtf16UnitBytes;
    for (;;) {
        const size_t units = c.inleft / kUtf16UnitBytes;
        const size_t cells = c.outleft / Target::kMaxBytes;
        const size_t k = units < cells ? units : cells;
        if (k == 0) return;
        const unsigned char *p = c.in;
        const unsigned char *const end = p + k * kUtf16UnitBytes;
        unsigned char *o = c.out;
        bool stopped = false;
        while (p != end) {
            if (kBlockBytes != 0 && static_cast<size_t>(end - p) >= kBlockBytes) {
                const size_t taken = Blocks::convert(p, o, stops);
                p += taken * kUtf16UnitBytes;
                if (taken != 0) continue;
            }
            const uint16_t euc_code = ordinary_cell<Target>(read_utf16le(p), stops);
            if (euc_code == kNoCell) {
                stopped = true;
                break;
            }
            o += Target::encode(euc_code, o);
            p += kUtf16UnitBytes;
        }
        const size_t read = static_cast<size_t>(p - c.in);
        const size_t written = static_cast<size_t>(o - c.out);
        c.in = p;
        c.inleft -= read;
        c.out = o;
        c.outleft -= written;
        if (stopped) return;
    }
}

}  // namespace wuk
