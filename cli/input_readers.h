// The two input forms, each read to its end through a converter.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>

#include "converter.h"

namespace icvconv {

using ReadFn = std::function<ssize_t(unsigned char *buffer, size_t size)>;

// EUC-JP text: each character becomes one process-code value built by the
// module's __get_eucwchar. A character split between two reads is completed
// by the second; one cut by the end of the input is incomplete.
bool read_eucjp_text(Converter &c, const ReadFn &read, size_t read_size);

// Process code: 4-byte little-endian values, read straight into the buffer.
bool read_process_code(Converter &c, const ReadFn &read, size_t read_size);

}  // namespace icvconv
