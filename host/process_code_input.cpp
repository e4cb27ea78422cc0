// Process-code input, read straight into the unit buffer.
#include "process_code_input.h"

#include <cstdio>

#include "module_calls.h"

namespace icv_front {

bool read_process_code_stream(Run &r, size_t read_size) {
    UnitBuffer &u = r.units;
    uint64_t offset = 0;  // stream offset of the next byte read
    while (!r.stopped) {
        size_t room;
        unsigned char *p = unit_space(u, read_size, room);
        if (room == 0) {
            // Only a string-mode buffer fills up: fine if the input ends here.
            unsigned char probe;
            const ssize_t more = r.read(r.context, &probe, 1);
            if (more < 0) return fail(r, ICV_READ_ERROR, 0);
            if (more == 0) break;
            char what[ICV_CONVERT_ERROR_MAX];
            std::snprintf(what, sizeof what, "input too large for --string (more than %zu bytes)", u.capacity);
            return fail(r, ICV_RESOURCE_ERROR, offset, what);
        }
        const ssize_t n = r.read(r.context, p, room);
        if (n < 0) return fail(r, ICV_READ_ERROR, 0);
        if (n == 0) break;
        if (u.size == 0) u.origin = offset;
        u.size += static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
        if (!r.string_mode) {
            // Streaming output keeps pace with the input.
            if (!convert_units(r, false)) return false;
            if (!flush_output(r.out)) return fail(r, ICV_WRITE_ERROR, 0);
        }
    }
    return finish_conversion(r);
}

}  // namespace icv_front
