// Where a run's first irreversible character (an unmapped cell or a
// replacement, whatever the module's count takes) lies in the stream: found
// once a call raises the count, by converting again on copies.
#pragma once

#include <cstddef>
#include <cstdint>

#include "encode/encode_frame.h"
#include "front/run.h"

namespace icv_front {

// Records `offset` as the run's first irreversible character unless one
// is recorded already.
void note_irreversible(Run &r, uint64_t offset);

// A streaming call from descriptor state `before` over units[0..n) (whole
// values, a partial one at the end where the run ends there) raised the
// count: records the stream offset of the first value whose conversion
// raises it. units is the run's buffer from byte `at`.
void note_irreversible_in_call(Run &r, const icv_state &before, size_t at, size_t n);

// The same for the one-shot call over units[0..n).
void note_irreversible_in_string(Run &r, size_t n);

// The same for a call of the encode frame from descriptor state `before`
// over in[0..n) from `source` (final, and ending the input, as the call
// was), whose first byte is at stream offset origin.
void note_irreversible_in_encode(Run &r, const icv_state &before, encode::Source source, const unsigned char *in,
                                 size_t n, bool final, bool input_ends, uint64_t origin);

}  // namespace icv_front
