// What the two halves of the loader share: how a module file is named
// ("<from>_TO_<to>.so"), and how an error message is written into the
// caller's buffer.
#pragma once

#include <cstddef>

namespace icv_host_files {

constexpr const char kSuffix[] = ".so";
constexpr const char kJoin[] = "_TO_";

// printf into error, cut to size bytes; nothing when error is null.
__attribute__((format(printf, 3, 4))) void set_error(char *error, size_t size, const char *format, ...);

}  // namespace icv_host_files
