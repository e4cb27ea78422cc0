// Handing the process code held to the module (_icv_iconv on the run's
// descriptor when streaming, one _icv_iconvstr call in string mode), and
// faults in EUC-JP text to its error policy, in order with the characters
// around them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "eucjp/call_frame.h"
#include "front/run.h"

namespace icv_front {

// Converts the values held. Unless the run ends here, a partial value and
// a possibly cut hex form stay held for the next call, at the front of the
// buffer (see drop_front for their origin). False on a failure, which the
// report then holds.
bool convert_units(Run &r, bool run_ends);

// The host's closing call: no input, room for whatever closing sequence
// the module writes. False on a failure, which the report then holds.
bool closing_call(Run &r);

// Converts what is left, makes the host's closing call and flushes.
bool finish_conversion(Run &r);

using eucjp::TextFault;

// A fault of `fault`'s kind in the text at origin, `n` bytes from `bytes`
// being the sequence as seen (for an invalid one, reading resumes at the
// byte after the first; an incomplete one is cut by the end of the run's
// input, which run_ends_input tells). What is held is converted first;
// without a flag that handles the fault, it is the run's failure.
bool text_fault(Run &r, TextFault fault, const unsigned char *bytes, size_t n, uint64_t origin);

}  // namespace icv_front
