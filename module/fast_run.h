// The fast path of the conversion loop: a run of ordinary characters (see
// ordinary_values.h), with no per-character call, no per-character room
// test and one commit for the run. Anything else ends the run and is left
// to the per-character path.
#pragma once

#include <cstddef>

#include "common/cursors.h"
#include "module/ordinary_kernels.h"
#include "module/ordinary_values.h"
#include "wuk-iconv/wuk_iconv.h"

namespace wuk {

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
