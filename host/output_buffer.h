// The converted bytes on their way out: a fixed buffer the module writes
// into, handed to the writer in large writes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "icv_convert.h"
#include "raw_bytes.h"

namespace icv_front {

struct OutputBuffer {
    RawBytes data;
    size_t used = 0;
    uint64_t flushed = 0;  // bytes handed to write so far
    icv_write_fn write = nullptr;
    void *context = nullptr;
};

inline size_t output_room(const OutputBuffer &out) { return out.data.size() - out.used; }

// Hands the buffered bytes to write. False when write failed.
bool flush_output(OutputBuffer &out);

// Flushes first when fewer than `room` bytes are free.
bool make_room(OutputBuffer &out, size_t room);

// Writes data past the buffer, after what it holds.
bool write_through(OutputBuffer &out, const unsigned char *data, size_t size);

}  // namespace icv_front
