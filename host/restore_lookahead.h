// Where a conversion call may end when hex forms are being restored.
//
// The module restores a hex form (six values: "IL--XX" or "NI--XX") only
// when the call's input holds all of it. A form cut by the end of a call's
// input would come out as six plain characters, so a call that is not the
// last of its run ends before the first value that could still begin a
// form. The form's shape is the module's own (common/hex_form.h).
#pragma once

#include <cstddef>

namespace icv_front {

// units[0..end) holds whole 4-byte values. Returns the end to give the
// module: `end`, or the start of the first of the last five values whose
// values up to `end` match the start of a hex form. Values before the cut
// either have a whole form's worth of input behind them, or cannot begin a
// form whatever follows, so the module converts them as it would with all
// the input at hand.
size_t restore_safe_end(const unsigned char *units, size_t end);

}  // namespace icv_front
