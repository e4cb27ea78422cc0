// The conversion calls, the restore lookahead, and the policy calls for
// faults in the text.
//
// Streaming: each call is given no more input than the free output can take
// in the worst case (kMaxOutputPerInputByte), so no call stops for want of
// room. That keeps the module's count exact: it counts a non-identical
// character before it knows whether its replacement fits, and a character
// retried after E2BIG would be counted twice. The output buffer holds at
// least kLeastCallInput's worst case, so that a call cut before a possible
// hex form still takes at least one value.
#include "module_calls.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <new>
#include <vector>

#include "call_rules.h"
#include "first_irreversible.h"
#include "wuk_iconv.h"

namespace icv_front {
namespace {

// The forms of the unmapped text value at unit offset `at`, written through the
// module's policy on the run's descriptor; false on a failure.
bool text_forms(Run &r, size_t at) {
    const unsigned char *unit = r.units.bytes.data() + at;
    const NonIdenticalHelper non_identical = r.helpers.non_identical;
    if (non_identical == nullptr)
        return fail(r, ICV_RESOURCE_ERROR, origin_at(r.units, at), "the module has no __icv_non_identical");
    if (!make_room(r.out, ICV_MAX_OUTPUT_PER_VALUE)) return fail(r, ICV_WRITE_ERROR, 0);
    unsigned char *out = r.out.data.data() + r.out.used;
    size_t outleft = output_room(r.out);
    if (write_text_forms(non_identical, value_at(unit), &out, &outleft, r.cd) == -1)
        return fail(r, ICV_RESOURCE_ERROR, origin_at(r.units, at), "no room for the forms of an unmapped character");
    note_irreversible(r, origin_at(r.units, at));
    r.out.used = r.out.data.size() - outleft;
    return true;
}

bool convert_streaming(Run &r, bool run_ends) {
    UnitBuffer &u = r.units;
    // Only at the end of a run may the module see a partial value: anywhere
    // else the next read completes it.
    size_t end = run_ends ? u.size : u.size / kUnitBytes * kUnitBytes;
    const bool restoring = (r.flags & FLAG_MASK_RESTORE) != 0;
    if (!run_ends && restoring) end = restore_safe_end(u.bytes.data(), end);

    // Text under a policy that writes the forms of unmapped cells: the
    // module gets no unmapped value (call_rules.h); `unmapped` is the next
    // one found.
    const bool text_forms_due = u.from_text && forms_spell_text(r.flags);
    size_t unmapped = SIZE_MAX;
    UnmappedWindow window;

    size_t done = 0;
    while (done < end) {
        if (done == unmapped) {
            if (!text_forms(r, done)) return false;
            done += kUnitBytes;
            r.consumed += kUnitBytes;
            continue;
        }
        // Large writes: flush once half the buffer is taken, unless what is
        // left fits in what is free.
        const size_t wanted = std::min((end - done) * kMaxOutputPerInputByte,
                                       std::max(r.out.data.size() / 2, kLeastOutput));
        if (output_room(r.out) < wanted && !flush_output(r.out)) return fail(r, ICV_WRITE_ERROR, 0);
        size_t stop = end;
        const size_t fits = output_room(r.out) / kMaxOutputPerInputByte / kUnitBytes * kUnitBytes;
        if (fits < end - done) {
            // A call that stops short of `end` must not cut a hex form either.
            stop = done + fits;
            if (restoring) stop = restore_safe_end(u.bytes.data(), stop);
            if (stop == done) stop = end;
        }
        // A value found unmapped ends the call; it is no form's character.
        if (unmapped > done && unmapped < stop) stop = unmapped;
        if (text_forms_due && (stop - done) / kUnitBytes > window.values) {
            size_t cut = done + window.values * kUnitBytes;
            if (restoring) cut = restore_safe_end(u.bytes.data(), cut);
            if (cut > done) stop = cut;
        }

        char *in = reinterpret_cast<char *>(u.bytes.data() + done);
        size_t inleft = stop - done;
        char *out = reinterpret_cast<char *>(r.out.data.data() + r.out.used);
        size_t outleft = output_room(r.out);
        const size_t before = r.out.used;
        icv_state before_call{};
        if (text_forms_due || !r.irreversible_noted) before_call = *r.cd;
        const size_t result = r.module->iconv(r.cd, &in, &inleft, &out, &outleft);
        const int error = errno;
        if (text_forms_due && r.cd->non_identical_count != before_call.non_identical_count) {
            // Some value was unmapped: the call is undone (its output is
            // not taken) and ends before the first such value, whose forms
            // are written next.
            const size_t values = (stop - done) / kUnitBytes;
            const size_t first = first_unmapped(r.module->iconv, before_call, u.bytes.data() + done, values);
            if (first < values) {
                *r.cd = before_call;
                unmapped = done + kUnitBytes * first;
                window.found();
                continue;
            }
        } else if (text_forms_due) {
            window.clean();
        }

        if (!r.irreversible_noted && r.cd->non_identical_count != before_call.non_identical_count)
            note_irreversible_in_call(r, before_call, done, stop - done);
        const size_t progress = (stop - done) - inleft;
        done += progress;
        r.consumed += progress;
        r.out.used = r.out.data.size() - outleft;
        if (result != ICV_FAILED) {
            if (inleft != 0) return fail(r, ICV_RESOURCE_ERROR, origin_at(u, done), "the module stopped early");
            continue;
        }
        if (error == E2BIG) {
            if (progress == 0 && before == 0)
                return fail(r, ICV_RESOURCE_ERROR, origin_at(u, done), "output buffer too small for one character");
            if (!flush_output(r.out)) return fail(r, ICV_WRITE_ERROR, 0);
            continue;
        }
        if (error == EINVAL && !run_ends) break;
        return fail_at_value(r, error, u.bytes.data() + done, end - done, origin_at(u, done));
    }
    drop_front(u, done);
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

bool finish_conversion(Run &r) {
    if (!convert_units(r, true)) return false;
    if (!r.string_mode) {
        // The closing call: no input, room for whatever closing sequence.
        if (!make_room(r.out, 64)) return fail(r, ICV_WRITE_ERROR, 0);
        char *out = reinterpret_cast<char *>(r.out.data.data() + r.out.used);
        size_t outleft = output_room(r.out);
        if (r.module->iconv(r.cd, nullptr, nullptr, &out, &outleft) == ICV_FAILED)
            return fail(r, ICV_RESOURCE_ERROR, 0, "the closing call failed");
        r.out.used = r.out.data.size() - outleft;
    }
    if (!flush_output(r.out)) return fail(r, ICV_WRITE_ERROR, 0);
    return true;
}

bool text_fault(Run &r, TextFault fault, const unsigned char *bytes, size_t n, uint64_t origin) {
    // What came before is converted first: the policy's output follows it.
    if (!convert_units(r, true)) return false;
    if (r.stopped) return true;
    const bool invalid = fault == TextFault::invalid;
    const uint32_t handled_by = invalid ? uint32_t{FLAG_MASK_ILLEGAL} : uint32_t{FLAG_REPLACE_INVALID};
    if ((r.flags & handled_by) == 0) {
        char what[ICV_CONVERT_ERROR_MAX];
        const ShownBytes shown = shown_bytes(bytes, n);
        if (invalid) std::snprintf(what, sizeof what, "invalid EUC-JP sequence %s", shown.text);
        else std::snprintf(what, sizeof what, "incomplete EUC-JP character %s at end of input", shown.text);
        return fail(r, ICV_CONVERSION_ERROR, origin, what);
    }

    if (!make_room(r.out, kMaxOutputPerInputByte)) return fail(r, ICV_WRITE_ERROR, 0);
    unsigned char *out = r.out.data.data() + r.out.used;
    size_t outleft = output_room(r.out);
    const uint32_t count_before = r.cd->non_identical_count;
    int result;
    if (invalid) {
        const unsigned char *in = bytes + 1;
        size_t inleft = 0;
        result = r.helpers.illegal(&in, &inleft, &out, &outleft, r.cd, 1);
    } else {
        const unsigned char *in = bytes + n;
        result = r.helpers.invalid(&in, &out, &outleft, r.cd);
    }
    if (result == -1)
        return fail(r, ICV_RESOURCE_ERROR, origin,
                    invalid ? "no room for the replacement of an invalid byte"
                            : "no room for the replacement of an incomplete character");
    r.out.used = r.out.data.size() - outleft;
    if (static_cast<uint32_t>(r.cd->non_identical_count) != count_before) note_irreversible(r, origin);
    ++(invalid ? r.report.invalid_text_bytes : r.report.incomplete_tails);
    return true;
}

}  // namespace icv_front
