// The input read to its end through a run, in each of its forms.
#pragma once

#include <cstddef>

#include "encode/encode_frame.h"
#include "front/run.h"

namespace icv_front {

// What a block of text can leave for the next: a cut character (at most 2
// bytes) and the characters of a possible hex form held back (at most 5,
// ASCII).
inline constexpr size_t kMostCarried = 8;

// The text buffer for reads of read_size bytes.
inline constexpr size_t text_buffer_bytes(size_t read_size) { return read_size + kMostCarried; }

// EUC-JP text: each block read becomes process code in one pass of the
// block decoder (the variant this CPU runs best, text_decoder.h). A
// character split between two reads is completed by the second, as is a
// hex form that a call would cut; one cut by the end of the input is
// incomplete.
bool read_eucjp_text(Run &r, size_t read_size);

// Process code: 4-byte little-endian values, read straight into the unit
// buffer.
bool read_process_code_stream(Run &r, size_t read_size);

// The buffer of a Unicode input for reads of read_size bytes: what the
// encode frame holds back from the block before, then the read.
inline constexpr size_t unicode_buffer_bytes(size_t read_size) { return read_size + encode::kMostHeldBack; }

// UTF-8 or UTF-16LE through the encode frame into a reverse module
// (unicode_reader.cpp): a character or hex form text cut by a read is held
// back for the next; one cut by the end of the input is incomplete.
bool read_unicode(Run &r, size_t read_size, encode::Source source);

}  // namespace icv_front
