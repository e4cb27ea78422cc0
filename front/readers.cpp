// The input to process code and on through the module, block by block.
#include "front/readers.h"

#include <cassert>
#include <cstdio>
#include <cstring>
#include <new>

#include "front/module_calls.h"
#include "eucjp/text_decoder.h"

namespace icv_front {
namespace {

using eucjp::decode_text;
using eucjp::Decoded;
using eucjp::invalid_length;
using eucjp::Stop;

// Converts the values held (not the last of the run) and gives the text of
// those held back (a possible hex form, five characters at most) to the
// next decode, by moving pos back over it.
bool convert_held(Run &r, uint64_t base, size_t &pos) {
    if (!convert_units(r, false)) return false;
    UnitBuffer &u = r.units;
    const size_t back = static_cast<size_t>(input_length(u, u.size));
    assert(back <= pos);
    pos -= back;
    u.size = 0;
    u.origin = base + pos;
    return true;
}

// Decodes and converts text[pos..size), whose first byte is at stream
// offset base + pos. Stops at a character that the next read may complete
// (unless the input ends) and leaves pos there.
bool convert_text(Run &r, const unsigned char *text, size_t size, uint64_t base, bool input_ends, size_t &pos) {
    UnitBuffer &u = r.units;
    if (u.size == 0) u.origin = base + pos;
    while (pos < size && !r.stopped) {
        size_t room;
        unsigned char *space = unit_space(u, (size - pos) * kUnitBytes, room);
        room /= kUnitBytes;
        if (room == 0 && !r.string_mode) {
            if (!convert_held(r, base, pos)) return false;
            continue;
        }
        // A string-mode buffer at the limit takes only what builds no value
        // (invalid bytes, a cut character); decoding into a spare value tells.
        unsigned char spare[kUnitBytes];
        const Decoded d = room > 0 ? wuk_best_text_decoder(text + pos, size - pos, space, room)
                                   : decode_text(text + pos, size - pos, spare, 1);
        if (room == 0 && d.produced > 0) {
            char what[ICV_CONVERT_ERROR_MAX];
            std::snprintf(what, sizeof what, "input too large for --string (more than %zu characters)",
                          r.string_limit / kUnitBytes);
            return fail(r, ICV_RESOURCE_ERROR, base + pos, what);
        }
        u.size += d.produced * kUnitBytes;
        pos += d.consumed;
        if (d.stop == Stop::need_more) break;
        if (d.stop == Stop::invalid) {
            if (!text_fault(r, TextFault::invalid, text + pos, invalid_length(text + pos, size - pos), base + pos))
                return false;
            pos += 1;  // resynchronise at the next byte
            u.origin = base + pos;
        }
    }
    // Streaming output keeps pace with the input.
    if (!r.string_mode && !input_ends && !r.stopped) return convert_held(r, base, pos);
    return true;
}

}  // namespace

bool read_eucjp_text(Run &r, size_t read_size) {
    RawBytes &text = r.text;
    try {
        text.reuse_or_allocate(text_buffer_bytes(read_size));
    } catch (const std::bad_alloc &) {
        return fail(r, ICV_RESOURCE_ERROR, 0, "out of memory");
    }
    size_t carry = 0;         // bytes left for the next block
    uint64_t text_offset = 0;  // stream offset of text[0]

    while (!r.stopped) {
        const ssize_t n = r.read(r.context, text.data() + carry, read_size);
        if (n < 0) return fail(r, ICV_READ_ERROR, 0);
        const bool input_ends = n == 0;
        const size_t size = carry + static_cast<size_t>(n);
        size_t pos = 0;
        if (!convert_text(r, text.data(), size, text_offset, input_ends, pos)) return false;
        carry = size - pos;
        assert(carry <= kMostCarried);
        std::memmove(text.data(), text.data() + pos, carry);
        text_offset += pos;
        if (input_ends) break;
        if (!r.string_mode && !flush_output(r.out)) return fail(r, ICV_WRITE_ERROR, 0);
    }

    if (carry > 0 && !r.stopped && !text_fault(r, TextFault::incomplete, text.data(), carry, text_offset)) return false;
    return finish_conversion(r);
}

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
            std::snprintf(what, sizeof what, "input too large for --string (more than %zu bytes)", r.string_limit);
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
