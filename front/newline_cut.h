// Where the parallel engine may cut the input: just after a newline (the
// byte 0x0A in text, the value 0x0000000A in process code), where no
// character, hex form or state crosses.
#pragma once

#include <cstddef>

namespace icv_front {

// The length of data[0..size) up to and including its last newline in the
// form `input` (ICV_CONVERT_EUCJP or ICV_CONVERT_WCHAR), 0 if it has none.
// Process code is scanned in whole values from data[0].
size_t end_of_last_line(const unsigned char *data, size_t size, int input);

// The same up to and including its first newline.
size_t end_of_first_line(const unsigned char *data, size_t size, int input);

}  // namespace icv_front
