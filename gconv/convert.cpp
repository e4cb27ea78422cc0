// A step's conversion: process code straight through the module, EUC-JP
// text first through the block decoder; the module's UTF-16 written in
// place for UTF-16LE, else written a block at a time and each block widened
// to UCS-4 (INTERNAL) or encoded as UTF-8 into the output as it comes out.
#include "gconv/convert.h"

#include <gconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "eucjp/call_frame.h"
#include "eucjp/text_decoder.h"
#include "utf8/utf8_encode.h"

namespace wuk_gconv {

namespace {

// Process-code values decoded from the text per module call, on the stack.
constexpr size_t kBlockValues = 1024;
// UTF-16 units of one block before they are stored in the target's form:
// one block of values' worth, most give one unit each.
constexpr size_t kBlockUnits = kBlockValues;

// The descriptor of one call: the variant's, with what //IGNORE adds to it
// (dropping illegal input, and unmapped cells unless the variant writes
// U+FFFD for bad input, which counts as unmapped and would be dropped too).
icv_state call_descriptor(const StepData &d, bool ignore, bool restore) {
    icv_state cd = d.descriptor;
    const uint32_t flags = restore ? cd.behavior : cd.behavior & ~uint32_t{FLAG_MASK_RESTORE};
    uint32_t added = 0;
    if (ignore) {
        if ((flags & FLAG_MASK_ILLEGAL) == 0) added |= FLAG_ILLEGAL_DISCARD;
        if ((flags & (FLAG_MASK_NON_IDENTICAL | uint32_t{FLAG_REPLACE_INVALID})) == 0) added |= FLAG_NON_IDENTICAL_DISCARD;
    }
    cd.behavior = flags | added;
    cd.non_identical_count = 0;
    return cd;
}

// The status for a value the module refused with errno `error`.
int status_of(int error) { return error == EINVAL ? __GCONV_INCOMPLETE_INPUT : __GCONV_ILLEGAL_INPUT; }

// The module and its helpers as the frame calls them.
eucjp::ModuleCalls calls_of(const StepData &d) { return {d.module->iconv, d.illegal, nullptr, d.non_identical}; }

// Where a pass stopped for want of room: the character whose output did
// not fit, and its length in the input.
struct Stop {
    eucjp::Character character;
    size_t length = 0;
};

// Stores as many of n UTF-16LE units as fit in [out, end) in the target's
// form: copied, widened to UCS-4 or encoded as UTF-8. The module writes
// characters of the Basic Multilingual Plane only, so each unit is one
// character.
wuk_utf8::Encoded encode(Target target, const unsigned char *utf16, size_t n, unsigned char *out, unsigned char *end) {
    const size_t room = static_cast<size_t>(end - out);
    if (target == Target::utf16le) {
        const size_t units = std::min(n, room / 2);
        std::memcpy(out, utf16, units * 2);
        return {units, out + units * 2};
    }
    if (target == Target::ucs4) {
        const size_t units = std::min(n, room / 4);
        for (size_t i = 0; i < units; ++i) {
            const uint32_t c = wuk_utf8::utf16_unit(utf16, i);
            std::memcpy(out + 4 * i, &c, 4);
        }
        return {units, out + units * 4};
    }
    return wuk_best_utf8_encoder(utf16, n, out, end);
}

// Where the module and the policy write UTF-16 (the frame's room): for
// UTF-16LE the pass's output itself; for the other targets a block that
// store() empties into the pass's output in the target's form after each
// module call, while its units are still in cache. The block never has room
// for more units than the output takes whatever they are (most_bytes each),
// so every unit written into it is stored whole and no input is converted
// twice to find where the output ends. A character that did not fit comes
// again when storing the block made the room wider (the frame's more room);
// else it is the pass's stop, which convert_pass begins in the output's
// exact room.
class Units {
public:
    Units(Target target, Pass &p) : target_(target), p_(p) {
        room.more_room = widened;
        room.context = this;
        if (direct()) {
            room.at = p.out;
            room.end = p.outend;
        } else {
            renew();
        }
    }

    eucjp::CallOutput room;

    bool direct() const { return target_ == Target::utf16le; }
    size_t room_units() const { return static_cast<size_t>(room.end - room.at) / 2; }

    // Moves what was written into the pass's output.
    void store() {
        if (direct()) {
            p_.out = room.at;
            return;
        }
        p_.out = encode(target_, block_, static_cast<size_t>(room.at - block_) / 2, p_.out, p_.outend).out;
        renew();
    }

private:
    // After a character did not fit the room left: stores what was written;
    // true when the room is wider then, so that the character may come again.
    static bool widened(eucjp::CallOutput &room) {
        Units &u = *static_cast<Units *>(room.context);
        const size_t had = static_cast<size_t>(room.end - room.at);
        u.store();
        return static_cast<size_t>(room.end - room.at) > had;
    }

    void renew() {
        const size_t most = facts_of(target_).most_bytes;
        room.at = block_;
        room.end = block_ + 2 * std::min(kBlockUnits, static_cast<size_t>(p_.outend - p_.out) / most);
    }

    Target target_;
    Pass &p_;
    unsigned char block_[kBlockUnits * 2];
};

int text_to_utf16(const StepData &d, icv_state &cd, Pass &p, Units &u, Stop &stop) {
    const eucjp::ModuleCalls calls = calls_of(d);
    uint32_t values[kBlockValues];
    const unsigned char *const units = reinterpret_cast<const unsigned char *>(values);
    const unsigned char *in = p.in;
    while (in != p.inend) {
        // No more values than the output has units for (most give one), so
        // that a full output leaves no decoded block behind to be decoded
        // again; never fewer than a hex form's six, so that a form cut by
        // the block's end is held back whole and a value is left to give.
        const size_t most = std::clamp(u.room_units(), size_t{wuk::kHexFormLength}, kBlockValues);
        const eucjp::Decoded block = wuk_best_text_decoder(in, static_cast<size_t>(p.inend - in),
                                                           reinterpret_cast<unsigned char *>(values), most);
        const bool cut = block.stop == eucjp::Stop::full;
        const size_t given = block.produced * ICV_PROCESS_CODE_BYTES;
        const eucjp::Converted c = eucjp::convert_values(calls, cd, {units, given, !cut, true}, u.room);
        in += c.taken == given ? block.consumed : static_cast<size_t>(eucjp::text_length_of(units, c.taken));
        p.in = in;
        if (c.outcome == eucjp::Outcome::no_room) {
            stop = {c.stopped, eucjp::text_length(c.stopped.code)};
            return __GCONV_FULL_OUTPUT;
        }
        u.store();
        if (c.outcome == eucjp::Outcome::refused) return status_of(c.error);
        if (c.taken < given || cut) continue;
        if (block.stop == eucjp::Stop::end) break;
        if (block.stop == eucjp::Stop::need_more) return __GCONV_INCOMPLETE_INPUT;

        // An invalid byte: the variant's policy writes for it or //IGNORE
        // drops it, uncounted, as glibc's EUC-JP-MS drops it; else it is the
        // error. Reading resumes after it.
        const eucjp::FaultOutcome f = eucjp::text_fault(calls, cd, eucjp::TextFault::invalid, in, 1, u.room);
        if (f == eucjp::FaultOutcome::unhandled) return __GCONV_ILLEGAL_INPUT;
        if (f == eucjp::FaultOutcome::no_room) {
            stop = {{eucjp::Character::invalid_byte, *in}, 1};
            return __GCONV_FULL_OUTPUT;
        }
        p.in = ++in;
    }
    return __GCONV_EMPTY_INPUT;
}

// Process code: whole values only, so that a value cut by the end of a
// call is left for the next one whatever the variant (the module would
// replace it under FLAG_REPLACE_INVALID); all of them at once, so that a
// restoring variant sees every hex form whole.
int process_code_to_utf16(const StepData &d, icv_state &cd, Pass &p, Units &u, Stop &stop) {
    const size_t n = static_cast<size_t>(p.inend - p.in);
    const size_t whole = n - n % ICV_PROCESS_CODE_BYTES;
    const unsigned char *const end = p.in + whole;
    while (p.in != end) {
        const size_t left = static_cast<size_t>(end - p.in);
        const eucjp::Converted c = eucjp::convert_values(calls_of(d), cd, {p.in, left, true, false}, u.room);
        p.in += c.taken;
        if (c.outcome == eucjp::Outcome::no_room) {
            stop = {c.stopped, ICV_PROCESS_CODE_BYTES};
            return __GCONV_FULL_OUTPUT;
        }
        u.store();
        if (c.outcome == eucjp::Outcome::refused) return status_of(c.error);
    }
    return whole == n ? __GCONV_EMPTY_INPUT : __GCONV_INCOMPLETE_INPUT;
}

// Whole characters into the step's target at [p.out, p.outend), with the
// call's descriptor.
int to_target(const StepData &d, const icv_state &call, Pass &p, Stop &stop) {
    icv_state cd = call;
    Units u(d.target, p);
    const int status =
        d.source == Source::text ? text_to_utf16(d, cd, p, u, stop) : process_code_to_utf16(d, cd, p, u, stop);
    u.store();
    p.irreversible += static_cast<uint32_t>(cd.non_identical_count);
    return status;
}

// Writes what fits of the rest held; true when none is left.
bool write_held(const StepData &d, const icv_state &call, Pass &p) {
    const eucjp::Alone r = eucjp::write_alone(calls_of(d), call, p.held.character);
    const size_t units = r.bytes / 2;
    const size_t done = std::min<size_t>(p.held.done, units);
    const wuk_utf8::Encoded e = encode(d.target, r.utf16 + 2 * done, units - done, p.out, p.outend);
    p.out = e.out;
    p.held.done = static_cast<uint32_t>(done + e.units);
    if (p.held.done == units) p.held = Held{};
    return p.held.character.kind == eucjp::Character::none;
}

// Begins the character that did not fit: consumed, counted and written as
// far as its units fit, the rest held. False when not even its first unit
// fits, and then it waits whole for the next call.
bool begin_stopped(const StepData &d, const icv_state &call, Pass &p, const Stop &stop) {
    if (stop.character.kind == eucjp::Character::none) return false;
    const eucjp::Alone r = eucjp::write_alone(calls_of(d), call, stop.character);
    const size_t units = r.bytes / 2;
    const wuk_utf8::Encoded e = encode(d.target, r.utf16, units, p.out, p.outend);
    if (e.units == 0) return false;
    p.out = e.out;
    p.in += stop.length;
    p.irreversible += r.count;
    if (e.units < units) p.held = Held{stop.character, static_cast<uint32_t>(e.units)};
    return true;
}

}  // namespace

Held load_held(const __mbstate_t &state) {
    const uint32_t count = static_cast<uint32_t>(state.__count);
    return Held{{static_cast<eucjp::Character::Kind>(count & 3), static_cast<uint32_t>(state.__value.__wch)}, count >> 2};
}

void store_held(__mbstate_t &state, const Held &held) {
    state.__count = static_cast<int>(held.character.kind | held.done << 2);
    state.__value.__wch = held.character.kind == eucjp::Character::none ? 0 : held.character.code;
}

int convert_pass(const StepData &d, Pass &p) {
    const icv_state call = call_descriptor(d, p.ignore, p.restore);
    for (;;) {
        if (p.held.character.kind != eucjp::Character::none && !write_held(d, call, p)) return __GCONV_FULL_OUTPUT;
        Stop stop;
        const int status = to_target(d, call, p, stop);
        // A character begun whole (the output had room after all) lets the
        // conversion go on.
        if (status != __GCONV_FULL_OUTPUT || !begin_stopped(d, call, p, stop) || p.held.character.kind != eucjp::Character::none)
            return status;
    }
}

}  // namespace wuk_gconv
