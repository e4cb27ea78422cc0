// Where the parallel engine may cut the input: just after a newline (the
// byte 0x0A in text and UTF-8, the unit 0x000A in UTF-16LE, the value
// 0x0000000A in process code), where no character, hex form or state
// crosses.
#pragma once

#include <cstddef>

namespace icv_front {

// The length of data[0..size) up to and including its last newline in the
// form `input` (icv_convert_options.input), 0 if it has none. Units wider
// than a byte are scanned whole from data[0].
size_t end_of_last_line(const unsigned char *data, size_t size, int input);

// The same up to and including its first newline.
size_t end_of_first_line(const unsigned char *data, size_t size, int input);

}  // namespace icv_front
