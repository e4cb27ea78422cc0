// The loop of module calls on process-code values, and the policy calls for
// faults in text.
#include "eucjp/call_frame.h"

#include <algorithm>
#include <cerrno>

#include "encode/cut_tail.h"

namespace eucjp {

namespace {

size_t room_of(const CallOutput &out) { return static_cast<size_t>(out.end - out.at); }

// The module's output for the n bytes at p (at most one value) on a copy of
// cd, into `room` bytes of a's buffer at most.
void call_alone(const ModuleCalls &m, icv_state &cd, const unsigned char *p, size_t n, Alone &a, size_t room) {
    char *in = const_cast<char *>(reinterpret_cast<const char *>(p));
    char *out = reinterpret_cast<char *>(a.utf16);
    size_t inleft = n, outleft = std::min(room, sizeof a.utf16);
    m.iconv(&cd, &in, &inleft, &out, &outleft);
    a.bytes = static_cast<size_t>(reinterpret_cast<unsigned char *>(out) - a.utf16);
}

// Takes back what the module counted for the character at p (n bytes, at
// most one value) when it stopped there for want of room, `room` bytes
// left: the same character on its own into the same room counts the same.
void uncount_stopped(const ModuleCalls &m, icv_state &cd, const unsigned char *p, size_t n, size_t room) {
    icv_state probe = cd;
    probe.non_identical_count = 0;
    Alone a;
    call_alone(m, probe, p, n, a, room);
    // The count is a word that wraps.
    cd.non_identical_count = static_cast<int32_t>(static_cast<uint32_t>(cd.non_identical_count) -
                                                  static_cast<uint32_t>(probe.non_identical_count));
}

// The forms of the unmapped text value at p, on a copy of cd, which the
// policy counts first whatever follows: committed only when they fit.
bool text_forms(const ModuleCalls &m, icv_state &cd, uint32_t value, CallOutput &out) {
    icv_state attempt = cd;
    size_t outleft = room_of(out);
    if (write_text_forms(m.non_identical, value, &out.at, &outleft, &attempt) == -1) return false;
    cd = attempt;
    return true;
}

// The policy call for an invalid byte, on a copy of cd: committed only
// when its output fits.
bool invalid_byte_policy(const ModuleCalls &m, icv_state &cd, const unsigned char *byte, CallOutput &out) {
    icv_state attempt = cd;
    size_t outleft = room_of(out);
    const unsigned char *after = byte + 1;
    size_t none = 0;
    if (m.illegal(&after, &none, &out.at, &outleft, &attempt, 1) == -1) return false;
    cd = attempt;
    return true;
}

}  // namespace

Alone write_alone(const ModuleCalls &m, const icv_state &cd, Character c, size_t room) {
    Alone a;
    icv_state probe = cd;
    probe.non_identical_count = 0;
    if (c.kind == Character::text_cell) {
        unsigned char *out = a.utf16;
        size_t outleft = std::min(room, sizeof a.utf16);
        if ((c.code & Character::kFormLetter) != 0)
            write_letter_form(m.non_identical, c.code & ~Character::kFormLetter, &out, &outleft, &probe);
        else
            write_text_forms(m.non_identical, c.code, &out, &outleft, &probe);
        a.bytes = static_cast<size_t>(out - a.utf16);
    } else if (c.kind == Character::value) {
        const unsigned char value[kUnitBytes] = {
            static_cast<unsigned char>(c.code), static_cast<unsigned char>(c.code >> 8),
            static_cast<unsigned char>(c.code >> 16), static_cast<unsigned char>(c.code >> 24)};
        call_alone(m, probe, value, sizeof value, a, room);
    } else if (c.kind == Character::invalid_byte) {
        const unsigned char byte = static_cast<unsigned char>(c.code);
        const unsigned char *after = &byte + 1;
        unsigned char *out = a.utf16;
        size_t none = 0, outleft = std::min(room, sizeof a.utf16);
        m.illegal(&after, &none, &out, &outleft, &probe, 1);
        a.bytes = static_cast<size_t>(out - a.utf16);
    } else {
        a.bytes = 0;
    }
    a.count = static_cast<uint32_t>(probe.non_identical_count);
    return a;
}

Converted convert_values(const ModuleCalls &m, icv_state &cd, const Values &in, CallOutput &out) {
    const unsigned char *const units = in.units;
    const bool restoring = (cd.behavior & FLAG_MASK_RESTORE) != 0;
    // Only at the end of the input may the module see a partial value:
    // anywhere else more input completes it.
    size_t end = in.last ? in.size : in.size / kUnitBytes * kUnitBytes;
    // A form text is restored by a step that restores, escaped by one that
    // writes forms only.
    const bool letters_due = in.from_text && !restoring && wuk::writes_hex_forms(cd.behavior);
    if (!in.last && (restoring || letters_due)) end = restore_safe_end(units, end);

    const bool text_forms_due = in.from_text && forms_spell_text(cd.behavior);
    size_t unmapped = SIZE_MAX;  // the next unmapped cell found
    UnmappedWindow window;
    size_t letter = letters_due ? next_form_letter(units, 0, end) : SIZE_MAX;

    size_t done = 0;
    while (done < end) {
        if (done == letter) {
            if (m.non_identical == nullptr) return {Outcome::missing_helper, done, 0, {}};
            const uint32_t value = value_at(units + done);
            size_t outleft = room_of(out);
            if (write_letter_form(m.non_identical, value, &out.at, &outleft, &cd) == -1) {
                if (out.more_room(out)) continue;
                return {Outcome::no_room, done, 0, {Character::text_cell, value | Character::kFormLetter}};
            }
            done += kUnitBytes;
            letter = next_form_letter(units, done, end);
            continue;
        }
        if (done == unmapped) {
            if (m.non_identical == nullptr) return {Outcome::missing_helper, done, 0, {}};
            const uint32_t value = value_at(units + done);
            if (!text_forms(m, cd, value, out)) {
                if (out.more_room(out)) continue;
                return {Outcome::no_room, done, 0, {Character::text_cell, value}};
            }
            done += kUnitBytes;
            continue;
        }
        // A value found unmapped ends the call; so does the window, where
        // no hex form is cut.
        size_t stop = end;
        if (unmapped > done && unmapped < stop) stop = unmapped;
        if (letter < stop) stop = letter;
        if (text_forms_due && (stop - done) / kUnitBytes > window.values) {
            size_t cut = done + window.values * kUnitBytes;
            if (restoring) cut = restore_safe_end(units, cut);
            if (cut > done) stop = cut;
        }

        char *ip = const_cast<char *>(reinterpret_cast<const char *>(units + done));
        char *op = reinterpret_cast<char *>(out.at);
        size_t inleft = stop - done, outleft = room_of(out);
        const icv_state before_call = cd;
        errno = 0;
        const size_t result = m.iconv(&cd, &ip, &inleft, &op, &outleft);
        const int error = result == ICV_FAILED ? errno : 0;
        if (text_forms_due) {
            if (cd.non_identical_count != before_call.non_identical_count) {
                // Some value may be unmapped: if so, the call is undone (its
                // output is not taken) and ends before the first such
                // value, whose forms are written next.
                const size_t values = (stop - done) / kUnitBytes;
                const size_t first = first_unmapped(m.iconv, before_call, units + done, values);
                if (first < values) {
                    cd = before_call;
                    unmapped = done + kUnitBytes * first;
                    window.found();
                    continue;
                }
            } else {
                window.clean();
            }
        }

        done += (stop - done) - inleft;
        out.at = reinterpret_cast<unsigned char *>(op);
        if (error == 0) {
            if (inleft != 0) return {Outcome::stopped_early, done, 0, {}};
            continue;
        }
        if (error != E2BIG) return {Outcome::refused, done, error, {}};
        const size_t length = std::min(kUnitBytes, end - done);
        uncount_stopped(m, cd, units + done, length, room_of(out));
        if (out.more_room(out)) continue;
        uint32_t code = 0;
        for (size_t k = 0; k < length; ++k) code |= uint32_t{units[done + k]} << (8 * k);
        return {Outcome::no_room, done, 0, {Character::value, code}};
    }
    return {Outcome::done, done, 0, {}};
}

FaultOutcome text_fault(const ModuleCalls &m, icv_state &cd, TextFault fault, const unsigned char *bytes, size_t n,
                        CallOutput &out, bool input_ends) {
    if (fault == TextFault::incomplete) {
        for (;;) {
            size_t outleft = room_of(out);
            switch (encode::write_cut_tail(m.illegal, m.invalid, cd, bytes, n, input_ends, &out.at, &outleft)) {
            case encode::TailOutcome::handled: return FaultOutcome::handled;
            case encode::TailOutcome::refused: return FaultOutcome::unhandled;
            case encode::TailOutcome::no_room:
                if (!out.more_room(out)) return FaultOutcome::no_room;
            }
        }
    }
    if ((cd.behavior & FLAG_MASK_ILLEGAL) == 0) return FaultOutcome::unhandled;
    while (!invalid_byte_policy(m, cd, bytes, out))
        if (!out.more_room(out)) return FaultOutcome::no_room;
    return FaultOutcome::handled;
}

}  // namespace eucjp
