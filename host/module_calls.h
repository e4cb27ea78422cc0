// Handing the process code held to the module: _icv_iconv on the run's
// descriptor when streaming, one _icv_iconvstr call in string mode.
#pragma once

#include "run_state.h"

namespace icv_front {

// Converts the values held. Unless the run ends here, a partial value and
// a possibly cut hex form stay held for the next call, at the front of the
// buffer (see drop_front for their origin). False on a failure, which the
// report then holds.
bool convert_units(Run &r, bool run_ends);

// Converts what is left, makes the host's closing call and flushes.
bool finish_conversion(Run &r);

}  // namespace icv_front
