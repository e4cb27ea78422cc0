// The run's buffers and its failure records.
#include "front/run.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "front/output_form.h"
#include "utf8/utf8_encode.h"

namespace icv_front {

void init_units(UnitBuffer &units, size_t capacity, bool grow, bool from_text) {
    units.capacity = capacity;
    units.size = 0;
    units.origin = 0;
    units.from_text = from_text;
    // A growing buffer starts at 256 KiB at most, so a large limit takes memory only as input
    // arrives. A fixed one keeps an array that already has exactly this size.
    if (grow) units.bytes.allocate(std::min<size_t>(capacity, 256 * 1024));
    else units.bytes.reuse_or_allocate(capacity);
}

unsigned char *unit_space(UnitBuffer &units, size_t want, size_t &got) {
    got = std::min(want, units.capacity - units.size);
    // Doubling keeps the copying low: a full 256 KiB array asked for 1 KiB more becomes 512 KiB,
    // or the capacity if that is less. Growing moves the array, so a pointer from an earlier call
    // must not be used after this one.
    if (units.bytes.size() < units.size + got)
        units.bytes.grow(std::min(units.capacity, std::max(units.size + got, 2 * units.bytes.size())), units.size);
    return units.bytes.data() + units.size;
}

void drop_front(UnitBuffer &units, size_t n) {
    // Only a removal of everything may take a partial value with it; otherwise bytes[0] must stay
    // the first byte of a value, as origin_at counts whole values from there.
    assert(n == units.size || n % kUnitBytes == 0);
    if (n == 0) return;
    if (!units.from_text) units.origin += n;
    const size_t rest = units.size - n;
    if (rest > 0) std::memmove(units.bytes.data(), units.bytes.data() + n, rest);
    units.size = rest;
}

uint64_t input_length(const UnitBuffer &units, size_t n) {
    if (!units.from_text) return n;
    return text_length_of(units.bytes.data(), n);
}

namespace {

// Hands the whole units of the buffer on as UTF-8, a block of `encoded` at
// a time (one block for a full buffer); `taken` gets the bytes they filled.
bool hand_on_utf8(OutputBuffer &out, size_t &taken) {
    const unsigned char *units = out.data.data();
    // Rounds down to whole units: with 5 bytes held, 2 units are encoded, `taken` becomes 4 and
    // the fifth byte stays for flush_output to move to the front.
    const size_t count = out.used / kUtf16UnitBytes;
    unsigned char *const block = out.encoded.data(), *const end = block + out.encoded.size();
    size_t done = 0;
    while (done < count) {
        // The block has room for a unit of every length: each call stores some.
        const wuk_utf8::Encoded e = wuk_best_utf8_encoder(units + kUtf16UnitBytes * done, count - done, block, end);
        const size_t bytes = static_cast<size_t>(e.out - block);
        if (out.write(out.context, block, bytes) != 0) return false;
        out.flushed += bytes;
        done += e.units;
    }
    taken = kUtf16UnitBytes * done;
    return true;
}

}  // namespace

bool flush_output(OutputBuffer &out) {
    if (out.used == 0) return true;
    if (out.encoded.size() == 0) {
        // Any result but 0 is a failure, and the bytes then still count as held.
        if (out.write(out.context, out.data.data(), out.used) != 0) return false;
        out.flushed += out.used;
        out.used = 0;
        return true;
    }
    size_t taken = 0;
    if (!hand_on_utf8(out, taken)) return false;
    const size_t rest = out.used - taken;
    if (rest > 0) std::memmove(out.data.data(), out.data.data() + taken, rest);
    out.used = rest;
    return true;
}

// Flushing empties the buffer but does not enlarge it, so `room` must not exceed its size.
bool make_room(OutputBuffer &out, size_t room) { return output_room(out) >= room || flush_output(out); }

bool write_through(OutputBuffer &out, const unsigned char *data, size_t size) {
    if (out.encoded.size() != 0) {
        // Through the buffer: the units are encoded as it is flushed.
        while (size > 0) {
            // With 96 bytes held in a 4096-byte buffer, 10000 bytes go in as 4000, 4096 and 1904.
            // A buffer full on entry gives n = 0 once, and the flush below then makes room.
            const size_t n = std::min(size, output_room(out));
            std::memcpy(out.data.data() + out.used, data, n);
            out.used += n;
            data += n;
            size -= n;
            if (!flush_output(out)) return false;
        }
        return true;
    }
    // What is held came first, so it must go out before data that bypasses the buffer.
    if (!flush_output(out)) return false;
    if (size == 0) return true;
    if (out.write(out.context, data, size) != 0) return false;
    out.flushed += size;
    return true;
}

void take_count(Run &r) {
    if (r.cd == nullptr) return;
    const uint32_t now = static_cast<uint32_t>(r.cd->non_identical_count);
    // The 32-bit difference stays right across a wrap: from 0xFFFFFFF0 to 0x10 it adds 32.
    r.irreversible += static_cast<uint32_t>(now - r.count_seen);
    r.count_seen = now;
}

bool fail(Run &r, int outcome, uint64_t offset, const char *what) {
    r.report.outcome = outcome;
    r.report.error_offset = offset;
    // Passed through "%s" so that a percent sign in the text is not read as a format; a text too
    // long for the field is cut.
    std::snprintf(r.report.error, sizeof r.report.error, "%s", what);
    return false;
}

bool fail_at_value(Run &r, int error, const unsigned char *p, size_t left, uint64_t origin) {
    char what[ICV_CONVERT_ERROR_MAX];
    if (error == EILSEQ) {
        std::snprintf(what, sizeof what, "illegal process-code value 0x%08X", static_cast<unsigned>(value_at(p)));
    } else if (error == EINVAL) {
        std::snprintf(what, sizeof what, "incomplete process-code value %s (%zu of %zu bytes) at end of input",
                      shown_bytes(p, left).text, left, kUnitBytes);
    } else {
        std::snprintf(what, sizeof what, "conversion failed: %s", std::strerror(error));
    }
    return fail(r, ICV_CONVERSION_ERROR, origin, what);
}

ShownBytes shown_bytes(const unsigned char *data, size_t size) {
    ShownBytes shown;
    char *p = shown.text;
    *p = '\0';
    // Four bytes fill the 12 characters exactly: 2 digits, three times a space and 2 digits, and
    // the terminator. With size 0 the text stays empty.
    for (size_t i = 0; i < size && i < kUnitBytes; ++i) p += std::snprintf(p, 4, i ? " %02X" : "%02X", data[i]);
    return shown;
}

}  // namespace icv_front
