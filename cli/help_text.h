// The --help text, and the short synopsis of --usage.
#pragma once

namespace icvconv {

extern const char kHelpText[];
extern const char kUsageText[];

}  // namespace icvconv
