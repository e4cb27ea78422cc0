// The conversion calls through the frame of module calls (call_frame.h)
// into the run's output buffer, which is flushed whenever a character does
// not fit, and the one-shot string calls.
#include "front/module_calls.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <new>
#include <vector>

#include "eucjp/call_frame.h"
#include "front/first_irreversible.h"
#include "wuk-iconv/wuk_iconv.h"

namespace icv_front {
namespace {

eucjp::ModuleCalls calls_of(const Run &r) {
    return {r.module->iconv, r.helpers.illegal, r.helpers.invalid, r.helpers.non_identical};
}

// The run's output buffer as the frame's room: more room is a flush.
struct RunOutput {
    eucjp::CallOutput room;
    OutputBuffer &buffer;
    bool write_failed = false;

    explicit RunOutput(OutputBuffer &b)
        : room{b.data.data() + b.used, b.data.data() + b.data.size(), flush_for_room, this}, buffer(b) {}

    // What the frame wrote, into the buffer's count.
    void commit() { buffer.used = static_cast<size_t>(room.at - buffer.data.data()); }

    static bool flush_for_room(eucjp::CallOutput &room) {
        RunOutput &o = *static_cast<RunOutput *>(room.context);
        o.commit();
        const size_t had = output_room(o.buffer);
        if (!flush_output(o.buffer)) {
            o.write_failed = true;
            return false;
        }
        room.at = o.buffer.data.data() + o.buffer.used;
        return output_room(o.buffer) > had;
    }
};

bool convert_streaming(Run &r, bool run_ends) {
    UnitBuffer &u = r.units;
    RunOutput out(r.out);
    // Until the run's first irreversible character is found, the state a
    // call starts from, to find it again should the count rise.
    icv_state before{};
    if (!r.irreversible_noted) before = *r.cd;
    const eucjp::Converted c =
        eucjp::convert_values(calls_of(r), *r.cd, {u.bytes.data(), u.size, run_ends, u.from_text}, out.room);
    out.commit();
    if (!r.irreversible_noted && r.cd->non_identical_count != before.non_identical_count)
        note_irreversible_in_call(r, before, 0, c.taken);
    r.consumed += c.taken;
    // Summed from the values' lengths for text: only on a failure.
    auto origin = [&u, &c] { return origin_at(u, c.taken); };
    switch (c.outcome) {
    case eucjp::Outcome::done: break;
    case eucjp::Outcome::no_room:
        if (out.write_failed) return fail(r, ICV_WRITE_ERROR, 0);
        return fail(r, ICV_RESOURCE_ERROR, origin(),
                    c.stopped.kind == eucjp::Character::text_cell ? "no room for the forms of an unmapped character"
                                                                  : "output buffer too small for one character");
    case eucjp::Outcome::missing_helper:
        return fail(r, ICV_RESOURCE_ERROR, origin(), "the module has no __icv_non_identical");
    case eucjp::Outcome::stopped_early: return fail(r, ICV_RESOURCE_ERROR, origin(), "the module stopped early");
    case eucjp::Outcome::refused:
        // A partial value waits for the read that completes it.
        if (c.error == EINVAL && !run_ends) break;
        return fail_at_value(r, c.error, u.bytes.data() + c.taken, u.size - c.taken, origin());
    }
    drop_front(u, c.taken);
    return true;
}

// One _icv_iconvstr call on all that is held: the string entry point on a
// private descriptor, which stops at a NUL value unless FLAG_KEEP_NUL.
bool convert_one_shot(Run &r) {
    UnitBuffer &u = r.units;
    if (u.size == 0) return true;

    // Under the string flags the most output is a U+FFFD for each byte of
    // an illegal value, twice the input, and one more for a partial tail.
    // Each call opens a private descriptor, so a retry with more room is
    // exact, its count included.
    std::vector<unsigned char> out;
    size_t room = 2 * u.size + 16;
    size_t inleft, outleft, result;
    int error;
    while (true) {
        try {
            out.resize(room);
        } catch (const std::bad_alloc &) {
            return fail(r, ICV_RESOURCE_ERROR, 0, "out of memory for the --string output");
        }
        inleft = u.size;
        outleft = out.size();
        result = r.module->iconvstr(reinterpret_cast<char *>(u.bytes.data()), &inleft,
                                    reinterpret_cast<char *>(out.data()), &outleft,
                                    static_cast<int>(r.flags & FLAG_MASK_STRING));
        error = errno;
        if (result != ICV_FAILED || error != E2BIG || room > 16 * u.size + 64) break;
        room *= 2;
    }

    if (!write_through(r.out, out.data(), out.size() - outleft)) return fail(r, ICV_WRITE_ERROR, 0);
    const size_t converted = u.size - inleft;
    r.consumed += converted;
    const uint64_t origin = origin_at(u, converted);

    if (result == ICV_FAILED) {
        fail_at_value(r, error, u.bytes.data() + converted, inleft, origin);
        u.size = 0;
        return false;
    }
    if (result > 0) note_irreversible_in_string(r, converted);
    r.string_count += result;
    if (inleft > 0) {
        // The string ended at a NUL value; what follows is not part of it.
        r.stopped = true;
        r.report.stopped_at_nul = 1;
        r.report.nul_offset = origin;
    }
    // The limit is on the whole input: the strings after this one (text
    // between invalid bytes) share what is left of it.
    u.capacity -= u.size;
    u.size = 0;
    return true;
}

}  // namespace

bool convert_units(Run &r, bool run_ends) {
    if (r.stopped) return true;
    if (r.string_mode) return !run_ends || convert_one_shot(r);
    return convert_streaming(r, run_ends);
}

bool closing_call(Run &r) {
    if (!make_room(r.out, 64)) return fail(r, ICV_WRITE_ERROR, 0);
    char *out = reinterpret_cast<char *>(r.out.data.data() + r.out.used);
    size_t outleft = output_room(r.out);
    if (r.module->iconv(r.cd, nullptr, nullptr, &out, &outleft) == ICV_FAILED)
        return fail(r, ICV_RESOURCE_ERROR, 0, "the closing call failed");
    r.out.used = r.out.data.size() - outleft;
    return true;
}

bool finish_conversion(Run &r) {
    if (!convert_units(r, true)) return false;
    if (!r.string_mode && !closing_call(r)) return false;
    if (!flush_output(r.out)) return fail(r, ICV_WRITE_ERROR, 0);
    return true;
}

bool text_fault(Run &r, TextFault fault, const unsigned char *bytes, size_t n, uint64_t origin) {
    // What came before is converted first: the policy's output follows it.
    if (!convert_units(r, true)) return false;
    if (r.stopped) return true;
    const bool invalid = fault == TextFault::invalid;
    RunOutput out(r.out);
    const uint32_t count_before = r.cd->non_identical_count;
    const eucjp::FaultOutcome f = eucjp::text_fault(calls_of(r), *r.cd, fault, bytes, n, out.room, run_ends_input(r));
    out.commit();
    if (f == eucjp::FaultOutcome::unhandled) {
        char what[ICV_CONVERT_ERROR_MAX];
        const ShownBytes shown = shown_bytes(bytes, n);
        if (invalid) std::snprintf(what, sizeof what, "invalid EUC-JP sequence %s", shown.text);
        else std::snprintf(what, sizeof what, "incomplete EUC-JP character %s at end of input", shown.text);
        return fail(r, ICV_CONVERSION_ERROR, origin, what);
    }
    if (f == eucjp::FaultOutcome::no_room) {
        if (out.write_failed) return fail(r, ICV_WRITE_ERROR, 0);
        return fail(r, ICV_RESOURCE_ERROR, origin,
                    invalid ? "no room for the replacement of an invalid byte"
                            : "no room for the output of an incomplete character");
    }
    if (static_cast<uint32_t>(r.cd->non_identical_count) != count_before) note_irreversible(r, origin);
    ++(invalid ? r.report.invalid_text_bytes : r.report.incomplete_tails);
    return true;
}

}  // namespace icv_front
