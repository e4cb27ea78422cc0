// The --help text.
#pragma once

namespace icvconv {

extern const char kHelpText[];

}  // namespace icvconv
