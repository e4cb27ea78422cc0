// Process-code input, read straight into the unit buffer.
#include "input_readers.h"

namespace icvconv {

bool read_process_code(Converter &c, const ReadFn &read, size_t read_size) {
    uint64_t offset = 0;  // stream offset of the next byte read
    while (!c.stopped) {
        size_t room;
        unsigned char *p = raw_space(c.units, read_size, room);
        if (room == 0) {
            // Only a --string buffer fills up: fine if the input ends here.
            unsigned char probe;
            const ssize_t more = read(&probe, 1);
            if (more < 0) return fail(c, Outcome::read_error, 0, "");
            if (more == 0) break;
            return fail(c, Outcome::resource_error, offset,
                        "input too large for --string (more than " + std::to_string(c.units.capacity) + " bytes)");
        }
        const ssize_t n = read(p, room);
        if (n < 0) return fail(c, Outcome::read_error, 0, "");
        if (n == 0) break;
        commit_raw(c.units, static_cast<size_t>(n), offset);
        offset += static_cast<uint64_t>(n);
        if (!c.string_mode) {
            // Streaming output keeps pace with the input.
            if (!convert_units(c, false)) return false;
            if (!flush_output(c.out)) return fail(c, Outcome::write_error, 0, "");
        }
    }
    return finish_conversion(c);
}

}  // namespace icvconv
