// The module directory of the prefix icvconv was installed to, for when the
// binary cannot find its own location (no /proc mounted). The build tree's
// binary records none; installing icvconv writes the directory into the
// installed copy (cmake/record_module_dir.cmake).
#pragma once

namespace icvconv {

// The recorded directory, or "" when none was recorded.
const char *recorded_module_dir();

}  // namespace icvconv
