// A step's conversion: process code straight through the module, EUC-JP
// text first through the block decoder; the module's UTF-16 written in
// place for UTF-16LE, else written a block at a time and each block widened
// to UCS-4 (INTERNAL) or encoded as UTF-8 into the output as it comes out.
#include "convert.h"

#include <gconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "call_rules.h"
#include "text_decoder.h"
#include "utf8_encode.h"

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

// One _icv_iconv call over [in, in + n); the cursors move. Returns 0 when it
// took everything, else the module's errno.
int module_call(const StepData &d, icv_state &cd, const unsigned char *&in, size_t n, unsigned char *&out,
                unsigned char *outend) {
    char *ip = const_cast<char *>(reinterpret_cast<const char *>(in));
    char *op = reinterpret_cast<char *>(out);
    size_t inleft = n, outleft = static_cast<size_t>(outend - out);
    errno = 0;
    const size_t result = d.module.iconv(&cd, &ip, &inleft, &op, &outleft);
    const int error = errno;
    in = reinterpret_cast<const unsigned char *>(ip);
    out = reinterpret_cast<unsigned char *>(op);
    return result == ICV_FAILED ? error : 0;
}

int status_of(int error) {
    switch (error) {
    case 0: return __GCONV_EMPTY_INPUT;
    case E2BIG: return __GCONV_FULL_OUTPUT;
    case EINVAL: return __GCONV_INCOMPLETE_INPUT;
    default: return __GCONV_ILLEGAL_INPUT;
    }
}

// The part of a block of values the module gets before the next block is
// decoded: under a restoring variant, a hex form cut by the block's end
// waits for the next block. A form whole within the block is never cut:
// none of its later characters begins a form.
// A block is never smaller than a form (text_to_utf16), so the cut leaves
// at least one value to give.
size_t values_to_give(const uint32_t *values, size_t n, bool block_cut, uint32_t flags) {
    if (!block_cut || (flags & FLAG_MASK_RESTORE) == 0) return n;
    const size_t bytes = n * ICV_PROCESS_CODE_BYTES;
    const size_t safe = icv_front::restore_safe_end(reinterpret_cast<const unsigned char *>(values), bytes);
    return safe == 0 ? n : safe / ICV_PROCESS_CODE_BYTES;
}

// Where a pass stopped for want of room: the character whose output did
// not fit, and its length in the input.
struct Stop {
    Held::Kind kind = Held::none;
    uint32_t character = 0;
    size_t length = 0;
};

// One character's UTF-16 output on its own, as the module or its policy
// writes it with the call's flags into `room` bytes at most, and the count
// the module raised for it.
struct Rendered {
    unsigned char utf16[ICV_MAX_OUTPUT_PER_VALUE];
    size_t units;
    uint32_t count;
};

Rendered render(const StepData &d, const icv_state &call, Held::Kind kind, uint32_t character,
                size_t room = ICV_MAX_OUTPUT_PER_VALUE) {
    Rendered r;
    icv_state cd = call;
    cd.non_identical_count = 0;
    unsigned char *out = r.utf16;
    unsigned char *const end = r.utf16 + std::min(room, sizeof r.utf16);
    if (kind == Held::text_cell) {
        size_t outleft = static_cast<size_t>(end - out);
        icv_front::write_text_forms(d.non_identical, character, &out, &outleft, &cd);
    } else if (kind == Held::value) {
        const unsigned char value[ICV_PROCESS_CODE_BYTES] = {
            static_cast<unsigned char>(character), static_cast<unsigned char>(character >> 8),
            static_cast<unsigned char>(character >> 16), static_cast<unsigned char>(character >> 24)};
        const unsigned char *in = value;
        module_call(d, cd, in, sizeof value, out, end);
    } else {
        const unsigned char byte = static_cast<unsigned char>(character);
        const unsigned char *after = &byte + 1;
        size_t none = 0, outleft = static_cast<size_t>(end - out);
        d.illegal(&after, &none, &out, &outleft, &cd, 1);
    }
    r.units = static_cast<size_t>(out - r.utf16) / 2;
    r.count = static_cast<uint32_t>(cd.non_identical_count);
    return r;
}

// After the module stopped at `value` for want of room, with `room` bytes
// left: it counts a replacement before it knows that the replacement fits,
// so what it counted for that value is taken back; the value is counted
// when it is converted or begun.
void uncount_stopped(const StepData &d, icv_state &cd, uint32_t value, size_t room) {
    const uint32_t counted = render(d, cd, Held::value, value, room).count;
    cd.non_identical_count = static_cast<int32_t>(static_cast<uint32_t>(cd.non_identical_count) - counted);
}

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

// Where the module and the policy write UTF-16: for UTF-16LE the pass's
// output itself; for the other targets a block that store() empties into
// the pass's output in the target's form after each module call, while its
// units are still in cache. The block never has room for more units than
// the output takes whatever they are (most_bytes each), so every unit
// written into it is stored whole and no input is converted twice to find
// where the output ends. A character that did not fit comes again when storing
// the block made the room wider (widened()); else it is the pass's stop,
// which convert_pass begins in the output's exact room.
class Units {
public:
    Units(Target target, Pass &p) : target_(target), p_(p) {
        if (direct()) {
            at = p.out;
            end = p.outend;
        } else {
            renew();
        }
    }

    unsigned char *at;   // the writers' cursor
    unsigned char *end;  // and the end of their room

    bool direct() const { return target_ == Target::utf16le; }
    size_t room() const { return static_cast<size_t>(end - at); }
    size_t room_units() const { return room() / 2; }

    // Moves what was written into the pass's output.
    void store() {
        if (direct()) {
            p_.out = at;
            return;
        }
        p_.out = encode(target_, block_, static_cast<size_t>(at - block_) / 2, p_.out, p_.outend).out;
        renew();
    }

    // After a character did not fit the room left: stores what was written;
    // true when the room is wider then, so that the character may come again.
    bool widened() {
        const size_t had = room();
        store();
        return room() > had;
    }

private:
    void renew() {
        const size_t most = facts_of(target_).most_bytes;
        at = block_;
        end = block_ + 2 * std::min(kBlockUnits, static_cast<size_t>(p_.outend - p_.out) / most);
    }

    Target target_;
    Pass &p_;
    unsigned char block_[kBlockUnits * 2];
};

// The forms of the unmapped text value `value`: on a copy of cd, which the
// policy counts first whatever follows. False when they do not fit.
bool text_forms(const StepData &d, icv_state &cd, Units &u, uint32_t value) {
    icv_state attempt = cd;
    size_t outleft = u.room();
    if (icv_front::write_text_forms(d.non_identical, value, &u.at, &outleft, &attempt) == -1) return false;
    cd = attempt;
    return true;
}

int text_to_utf16(const StepData &d, icv_state &cd, Pass &p, Units &u, Stop &stop) {
    using icv_front::Stop;
    uint32_t values[kBlockValues];
    const unsigned char *in = p.in;
    // Under a policy that writes the forms of unmapped cells, the module
    // gets no unmapped value of the text (call_rules.h).
    const bool text_forms_due = icv_front::forms_spell_text(cd.behavior);
    icv_front::UnmappedWindow window;
    while (in != p.inend) {
        // No more values than the output has units for (most give one), so
        // that a full output leaves no decoded block behind to be decoded
        // again; never fewer than a hex form's six, which values_to_give
        // must see whole to hold a cut form back.
        size_t most = std::clamp(u.room_units(), size_t{wuk::kHexFormLength}, kBlockValues);
        // While unmapped cells are looked for, fewer: restoring needs a whole
        // form in view, else one value will do.
        const size_t least = (cd.behavior & FLAG_MASK_RESTORE) != 0 ? size_t{wuk::kHexFormLength} : 1;
        most = std::min(most, std::max(window.values, least));
        const icv_front::Decoded block = wuk_best_text_decoder(in, static_cast<size_t>(p.inend - in),
                                                               reinterpret_cast<unsigned char *>(values), most);
        size_t give = values_to_give(values, block.produced, block.stop == Stop::full, cd.behavior);
        const unsigned char *vp = reinterpret_cast<const unsigned char *>(values);
        icv_state before_call = cd;
        unsigned char *const out_before = u.at;
        int error = module_call(d, cd, vp, give * ICV_PROCESS_CODE_BYTES, u.at, u.end);
        bool unmapped_next = false;
        if (text_forms_due && cd.non_identical_count != before_call.non_identical_count) {
            // Some value was unmapped: the call is undone and made again up
            // to the first such value, whose forms are written next.
            const size_t first = icv_front::first_unmapped(d.module.iconv, before_call,
                                                           reinterpret_cast<const unsigned char *>(values), give);
            if (first < give) {
                cd = before_call;
                u.at = out_before;
                vp = reinterpret_cast<const unsigned char *>(values);
                give = first;
                error = module_call(d, cd, vp, give * ICV_PROCESS_CODE_BYTES, u.at, u.end);
                unmapped_next = true;
                window.found();
            }
        } else if (text_forms_due) {
            window.clean();
        }
        size_t taken = static_cast<size_t>(vp - reinterpret_cast<const unsigned char *>(values)) /
                       ICV_PROCESS_CODE_BYTES;
        if (unmapped_next && error == 0) {
            const unsigned char *const cell = in + static_cast<size_t>(icv_front::text_length_of(
                                                       reinterpret_cast<const unsigned char *>(values),
                                                       taken * ICV_PROCESS_CODE_BYTES));
            p.in = cell;
            if (!text_forms(d, cd, u, values[taken])) {
                if (u.widened()) {
                    in = cell;
                    continue;
                }
                stop = {Held::text_cell, values[taken], icv_front::text_length(values[taken])};
                return __GCONV_FULL_OUTPUT;
            }
            ++taken;
        }
        in += taken == block.produced
                  ? block.consumed
                  : static_cast<size_t>(icv_front::text_length_of(reinterpret_cast<const unsigned char *>(values),
                                                                   taken * ICV_PROCESS_CODE_BYTES));
        p.in = in;
        if (error == E2BIG) {
            const uint32_t value = values[taken];
            uncount_stopped(d, cd, value, u.room());
            if (u.widened()) continue;
            stop = {Held::value, value, icv_front::text_length(value)};
            return __GCONV_FULL_OUTPUT;
        }
        u.store();
        if (error != 0) return status_of(error);
        if (taken < block.produced || block.stop == Stop::full) continue;
        if (block.stop == Stop::end) break;
        if (block.stop == Stop::need_more) return __GCONV_INCOMPLETE_INPUT;

        // An invalid byte: the variant's policy writes for it or //IGNORE
        // drops it, uncounted, as glibc's EUC-JP-MS drops it; else it is the
        // error. Reading resumes after it.
        if ((cd.behavior & FLAG_MASK_ILLEGAL) == 0) return __GCONV_ILLEGAL_INPUT;
        if (cd.behavior & (FLAG_ILLEGAL_REPLACE_HEX | FLAG_REPLACE_INVALID)) {
            // On a copy: the policy counts a replacement that does not fit.
            icv_state attempt = cd;
            const unsigned char *after = in + 1;
            size_t none = 0, outleft = u.room();
            if (d.illegal(&after, &none, &u.at, &outleft, &attempt, 1) == -1) {
                if (u.widened()) continue;
                stop = {Held::invalid_byte, *in, 1};
                return __GCONV_FULL_OUTPUT;
            }
            cd = attempt;
        }
        p.in = ++in;
    }
    return __GCONV_EMPTY_INPUT;
}

// Process code: whole values only, so that a value cut by the end of a
// call is left for the next one whatever the variant (the module would
// replace it under FLAG_REPLACE_INVALID). Into UTF-16LE in one call, so
// that a restoring variant sees every hex form whole; into a block no more
// values than it has units for (most give one).
int process_code_to_utf16(const StepData &d, icv_state &cd, Pass &p, Units &u, Stop &stop) {
    const size_t n = static_cast<size_t>(p.inend - p.in);
    const size_t whole = n - n % ICV_PROCESS_CODE_BYTES;
    const unsigned char *const end = p.in + whole;
    while (p.in != end) {
        const size_t left = static_cast<size_t>(end - p.in) / ICV_PROCESS_CODE_BYTES;
        const size_t give = u.direct() ? left : std::min(left, std::max(u.room_units(), size_t{1}));
        const int error = module_call(d, cd, p.in, give * ICV_PROCESS_CODE_BYTES, u.at, u.end);
        if (error == E2BIG && p.in != end) {
            const uint32_t value = icv_front::value_at(p.in);
            uncount_stopped(d, cd, value, u.room());
            if (u.widened()) continue;
            stop = {Held::value, value, ICV_PROCESS_CODE_BYTES};
            return __GCONV_FULL_OUTPUT;
        }
        u.store();
        if (error != 0) return status_of(error);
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
    const Rendered r = render(d, call, p.held.kind, p.held.character);
    const size_t done = std::min<size_t>(p.held.done, r.units);
    const wuk_utf8::Encoded e = encode(d.target, r.utf16 + 2 * done, r.units - done, p.out, p.outend);
    p.out = e.out;
    p.held.done = static_cast<uint32_t>(done + e.units);
    if (p.held.done == r.units) p.held = Held{};
    return p.held.kind == Held::none;
}

// Begins the character that did not fit: consumed, counted and written as
// far as its units fit, the rest held. False when not even its first unit
// fits, and then it waits whole for the next call.
bool begin_stopped(const StepData &d, const icv_state &call, Pass &p, const Stop &stop) {
    if (stop.kind == Held::none) return false;
    const Rendered r = render(d, call, stop.kind, stop.character);
    const wuk_utf8::Encoded e = encode(d.target, r.utf16, r.units, p.out, p.outend);
    if (e.units == 0) return false;
    p.out = e.out;
    p.in += stop.length;
    p.irreversible += r.count;
    if (e.units < r.units) p.held = Held{stop.kind, stop.character, static_cast<uint32_t>(e.units)};
    return true;
}

}  // namespace

Held load_held(const __mbstate_t &state) {
    const uint32_t count = static_cast<uint32_t>(state.__count);
    return Held{static_cast<Held::Kind>(count & 3), static_cast<uint32_t>(state.__value.__wch), count >> 2};
}

void store_held(__mbstate_t &state, const Held &held) {
    state.__count = static_cast<int>(held.kind | held.done << 2);
    state.__value.__wch = held.kind == Held::none ? 0 : held.character;
}

int convert_pass(const StepData &d, Pass &p) {
    const icv_state call = call_descriptor(d, p.ignore, p.restore);
    for (;;) {
        if (p.held.kind != Held::none && !write_held(d, call, p)) return __GCONV_FULL_OUTPUT;
        Stop stop;
        const int status = to_target(d, call, p, stop);
        // A character begun whole (the output had room after all) lets the
        // conversion go on.
        if (status != __GCONV_FULL_OUTPUT || !begin_stopped(d, call, p, stop) || p.held.kind != Held::none)
            return status;
    }
}

}  // namespace wuk_gconv
