// Faults in EUC-JP text, handed to the module's error policy in order with
// the characters around them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "run_state.h"

namespace icv_front {

// An invalid EUC-JP sequence at origin: `shown` bytes from lead are the
// sequence as seen, lead alone is the byte given to the policy (reading
// resumes at the byte after it). Without an illegal-input flag this is the
// run's failure.
bool text_illegal(Run &r, const unsigned char *lead, size_t shown, uint64_t origin);

// An EUC-JP character cut by the end of the input: n bytes at origin.
bool text_incomplete(Run &r, const unsigned char *bytes, size_t n, uint64_t origin);

}  // namespace icv_front
