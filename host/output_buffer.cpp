// Flushing the output buffer.
#include "output_buffer.h"

namespace icv_front {

// Empties the buffer through its write callback; used is reset only after success, so a failed
// write leaves the bytes counted as held.
bool flush_output(OutputBuffer &out) {
    if (out.used == 0) return true;
    if (out.write(out.context, out.data.data(), out.used) != 0) return false;
    out.flushed += out.used;
    out.used = 0;
    return true;
}

bool make_room(OutputBuffer &out, size_t room) { return output_room(out) >= room || flush_output(out); }

// Flushing first keeps the bytes in order.
bool write_through(OutputBuffer &out, const unsigned char *data, size_t size) {
    if (!flush_output(out)) return false;
    if (size == 0) return true;
    if (out.write(out.context, data, size) != 0) return false;
    out.flushed += size;
    return true;
}

}  // namespace icv_front
