// The record the install step writes over: the marker it finds the record
// by, then room for a path and its NUL. Its bytes are read only by callers
// in other objects, through the pointer recorded_module_dir() returns, so
// that no compiler folds the build's empty value into them.
#include "cli/recorded_module_dir.h"

extern "C" const char icvconv_module_dir_record[sizeof ICVCONV_RECORD_MARKER - 1 + ICVCONV_RECORD_SIZE] =
    ICVCONV_RECORD_MARKER;

namespace icvconv {

const char *recorded_module_dir() { return icvconv_module_dir_record + sizeof ICVCONV_RECORD_MARKER - 1; }

}  // namespace icvconv
