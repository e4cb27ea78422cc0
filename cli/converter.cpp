// Text-level faults, the end of a run, and failure records.
#include "converter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace icvconv {

// String mode needs its whole input in one call, so nothing is converted until the run ends;
// streaming mode converts at each call. A stopped converter returns true as well, so callers that
// go on to write output must test c.stopped themselves.
bool convert_units(Converter &c, bool run_ends) {
    if (c.stopped) return true;
    if (c.string_mode) return !run_ends || convert_units_one_shot(c);
    return convert_units_streaming(c, run_ends);
}

// Returns false so that callers can record a failure and leave in one statement.
bool fail(Converter &c, Outcome outcome, uint64_t offset, std::string what) {
    c.report.outcome = outcome;
    c.report.error_offset = offset;
    c.report.error = std::move(what);
    return false;
}

// For EILSEQ, p must point to a whole value; for EINVAL, left is the number of bytes present and
// they are shown in hex.
bool fail_at_value(Converter &c, int error, const unsigned char *p, size_t left, uint64_t origin) {
    char what[128];
    if (error == EILSEQ)
        std::snprintf(what, sizeof what, "illegal process-code value 0x%08X", static_cast<unsigned>(value_at(p)));
    else if (error == EINVAL)
        std::snprintf(what, sizeof what, "incomplete process-code value %s (%zu of 4 bytes) at end of input",
                      hex_bytes(p, left).c_str(), left);
    else
        std::snprintf(what, sizeof what, "conversion failed: %s", std::strerror(error));
    return fail(c, Outcome::conversion_error, origin, what);
}

// Bytes 0x8F and 0xA1 give "8F A1". The buffer holds a space, two digits and the terminator.
std::string hex_bytes(const unsigned char *data, size_t size) {
    std::string s;
    char buf[4];
    for (size_t i = 0; i < size; ++i) {
        std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", data[i]);
        s += buf;
    }
    return s;
}

bool text_illegal(Converter &c, const unsigned char *lead, size_t shown, uint64_t origin) {
    // What came before is converted first: the policy's output follows it.
    if (!convert_units(c, true)) return false;
    if (c.stopped) return true;
    // Without a flag from the mask the bad sequence ends the run. The shown bytes serve the
    // message alone; the replacement below covers one byte, the lead.
    if ((c.flags & FLAG_MASK_ILLEGAL) == 0)
        return fail(c, Outcome::conversion_error, origin, "invalid EUC-JP sequence " + hex_bytes(lead, shown));

    if (!make_room(c.out, kMaxOutputPerInputByte)) return fail(c, Outcome::write_error, 0, "");
    const unsigned char *in = lead + 1;
    size_t inleft = 0;
    // Taken after make_room, which may change how much of the buffer is used.
    unsigned char *out = c.out.data.data() + c.out.used;
    size_t outleft = output_room(c.out);
    if (c.helpers.illegal(&in, &inleft, &out, &outleft, c.cd, 1) == -1)
        return fail(c, Outcome::resource_error, origin, "no room for the replacement of an invalid byte");
    // The helper lowers outleft by what it wrote, so the buffer's size less the room left is the
    // new fill: 100 bytes with 58 left means 42 used.
    c.out.used = c.out.data.size() - outleft;
    return true;
}

// Follows text_illegal's order, pending units first and replacement second, but under its own flag
// and with the input pointer past all n bytes.
bool text_incomplete(Converter &c, const unsigned char *bytes, size_t n, uint64_t origin) {
    if (!convert_units(c, true)) return false;
    if (c.stopped) return true;
    if ((c.flags & FLAG_REPLACE_INVALID) == 0)
        return fail(c, Outcome::conversion_error, origin,
                    "incomplete EUC-JP character " + hex_bytes(bytes, n) + " at end of input");

    if (!make_room(c.out, kMaxOutputPerInputByte)) return fail(c, Outcome::write_error, 0, "");
    const unsigned char *in = bytes + n;
    unsigned char *out = c.out.data.data() + c.out.used;
    size_t outleft = output_room(c.out);
    if (c.helpers.invalid(&in, &out, &outleft, c.cd) == -1)
        return fail(c, Outcome::resource_error, origin, "no room for the replacement of an incomplete character");
    c.out.used = c.out.data.size() - outleft;
    return true;
}

// Order matters: remaining units, then the closing call, whose output must come last, then the
// flush that covers both. String mode skips the closing call.
bool finish_conversion(Converter &c) {
    if (!convert_units(c, true)) return false;
    if (!c.string_mode) {
        // The closing call: no input, room for whatever closing sequence.
        unsigned char *out = c.out.data.data() + c.out.used;
        size_t outleft = output_room(c.out);
        char *outp = reinterpret_cast<char *>(out);
        if (c.module->iconv(c.cd, nullptr, nullptr, &outp, &outleft) == static_cast<size_t>(-1))
            return fail(c, Outcome::resource_error, 0, "the closing call failed");
        c.out.used = c.out.data.size() - outleft;
    }
    if (!flush_output(c.out)) return fail(c, Outcome::write_error, 0, "");
    return true;
}

}  // namespace icvconv
