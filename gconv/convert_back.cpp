// A back step's pass: the encode frame over the whole characters of the
// call's input, each character that does not fit begun in a scratch room
// and the rest of its output held.
#include "gconv/convert_back.h"

#include <algorithm>
#include <cstring>

#include "common/hex_form.h"
#include "utf8/utf8_decode.h"

namespace wuk_gconv {

namespace {

// The source bytes that decide one character's output: a hex form text
// from its first letter (restored, or the letter written as forms) in the
// widest source, four bytes a unit. Anything else is shorter: a character
// or a fault is at most four bytes.
constexpr size_t kCharacterContext = wuk::kHexFormLength * 4;

bool high_surrogate(const unsigned char *unit) { return unit[1] >= 0xD8 && unit[1] <= 0xDB; }

// Where the whole characters of in[0..n) end: before a character that the
// end cuts, which more input may complete; for UTF-16LE before the run of
// high surrogates that ends it, since what one of them is (lone, or the
// start of a pair) depends on the unit after it, and the module takes a
// high surrogate at the end of its input as the cut one.
size_t whole_end(encode::Source source, const unsigned char *in, size_t n) {
    switch (source) {
    case encode::Source::ucs4: return n - n % 4;
    case encode::Source::utf16le: {
        size_t end = n - n % 2;
        while (end >= 2 && high_surrogate(in + end - 2)) end -= 2;
        return end;
    }
    case encode::Source::utf8:
        for (size_t j = n > 3 ? n - 3 : 0; j < n; ++j)
            if (wuk_utf8::lead_facts(in[j]).length > 1 && wuk_utf8::sequence_prefix(in + j, n - j).cut) return j;
        return n;
    }
    return n;
}

uint32_t unit_value(Source target, const unsigned char *unit) {
    if (target == Source::text) return *unit;
    uint32_t v;
    std::memcpy(&v, unit, sizeof v);
    return v;
}

// Writes the output of a held character again, whole, into out (room for
// one character's output: encode::kLeastRoom); its length, 0 if it cannot.
size_t regenerate(const BackStepData &d, const BackHeld &h, unsigned char *out) {
    if (h.kind == BackHeld::bytes) {
        std::memcpy(out, h.data, h.count);
        return h.count;
    }
    // The variant's policy on the kept source bytes, on a copy of its
    // descriptor: what it counts was counted when the character was begun.
    icv_state cd = d.descriptor;
    const unsigned char *after = h.data + h.count;
    size_t inleft = 0;
    unsigned char *o = out;
    size_t left = encode::kLeastRoom;
    const int n = static_cast<int>(h.count);
    const int r = h.kind == BackHeld::illegal ? d.module->illegal(&after, &inleft, &o, &left, &cd, n)
                                              : d.module->non_identical(&after, &o, &left, &cd, n);
    return r == 0 ? static_cast<size_t>(o - out) : 0;
}

// What a character's output `s` (of `n` bytes, more than fit) is, so that
// it can be written again: up to four bytes are kept as they are; longer
// output is the hex forms of up to four source bytes, or up to four
// replacements of an illegal sequence's bytes. Proven by writing it again.
bool describe(const BackStepData &d, const unsigned char *s, size_t n, BackHeld &h) {
    h = BackHeld{};
    if (n <= sizeof h.data) {
        h.kind = BackHeld::bytes;
        h.count = static_cast<uint32_t>(n);
        std::memcpy(h.data, s, n);
    } else {
        const size_t unit = back_unit_bytes(d.target);
        const size_t units = n / unit;
        auto at = [&](size_t k) { return unit_value(d.target, s + k * unit); };
        bool forms = units % wuk::kHexFormLength == 0 && units / wuk::kHexFormLength <= sizeof h.data;
        const bool illegal = forms && at(0) == wuk::kIllegalPrefix[0];
        const uint8_t *prefix = illegal ? wuk::kIllegalPrefix : wuk::kNonIdenticalPrefix;
        for (size_t f = 0; forms && f < units / wuk::kHexFormLength; ++f) {
            const size_t k = f * wuk::kHexFormLength;
            for (size_t i = 0; i < 4; ++i) forms = forms && at(k + i) == prefix[i];
            forms = forms && wuk::is_hex_digit(at(k + 4)) && wuk::is_hex_digit(at(k + 5));
            if (forms) h.data[f] = static_cast<unsigned char>(wuk::hex_value(at(k + 4)) << 4 | wuk::hex_value(at(k + 5)));
        }
        if (forms) {
            h.kind = illegal ? BackHeld::illegal : BackHeld::non_identical;
            h.count = static_cast<uint32_t>(units / wuk::kHexFormLength);
        } else {
            if (units > sizeof h.data) return false;
            for (size_t k = 1; k < units; ++k)
                if (at(k) != at(0)) return false;
            h.kind = BackHeld::illegal;
            h.count = static_cast<uint32_t>(units);
        }
    }
    unsigned char again[encode::kLeastRoom];
    return regenerate(d, h, again) == n && std::memcmp(again, s, n) == 0;
}

// Writes what fits of the rest held, in whole units; true when none is left.
bool write_held(const BackStepData &d, BackPass &p) {
    unsigned char whole[encode::kLeastRoom];
    const size_t n = regenerate(d, p.held, whole);
    const size_t unit = back_unit_bytes(d.target);
    const size_t room = static_cast<size_t>(p.outend - p.out) / unit * unit;
    const size_t done = std::min<size_t>(p.held.done, n);
    const size_t k = std::min(n - done, room);
    std::memcpy(p.out, whole + done, k);
    p.out += k;
    p.held.done = static_cast<uint32_t>(done + k);
    if (p.held.done == n) p.held = BackHeld{};
    return p.held.kind == BackHeld::none;
}

// Begins the character at p.in, whose output does not fit the room left:
// converted alone in the least room that takes it, from the same input up
// to `end` and as `final`, then as many of its units as fit written and
// the rest held. False when not one unit fits (it waits whole for the next
// call) or its output cannot be held.
bool begin(const BackStepData &d, icv_state &cd, BackPass &p, const unsigned char *end, bool final) {
    const size_t unit = back_unit_bytes(d.target);
    const size_t room = static_cast<size_t>(p.outend - p.out);
    const size_t fits = room / unit * unit;
    if (fits == 0) return false;
    const size_t window = std::min(static_cast<size_t>(end - p.in), kCharacterContext);
    unsigned char scratch[encode::kLeastRoom];
    for (size_t r = room + 1; r <= sizeof scratch; ++r) {
        icv_state attempt = cd;
        const encode::Encoded e = encode::encode_block(*d.module, attempt, d.source, p.in, window, final, scratch, r);
        if (e.consumed == 0) {
            if (e.stop == encode::Stop::no_room) continue;
            return false;
        }
        BackHeld h;
        if (e.produced <= fits || !describe(d, scratch, e.produced, h)) return false;
        std::memcpy(p.out, scratch, fits);
        p.out += fits;
        p.in += e.consumed;
        p.irreversible += e.irreversible;
        cd = attempt;
        h.done = static_cast<uint32_t>(fits);
        p.held = h;
        return true;
    }
    return false;
}

}  // namespace

BackHeld load_back_held(const __mbstate_t &state) {
    const uint32_t count = static_cast<uint32_t>(state.__count);
    BackHeld h;
    h.kind = static_cast<BackHeld::Kind>(count & 3);
    h.count = count >> 2 & 7;
    h.done = count >> 5;
    std::memcpy(h.data, state.__value.__wchb, sizeof h.data);
    return h;
}

void store_back_held(__mbstate_t &state, const BackHeld &held) {
    state.__count = static_cast<int>(held.kind | held.count << 2 | held.done << 5);
    std::memcpy(state.__value.__wchb, held.data, sizeof held.data);
}

namespace {

// The frame over [p.in, end) as `final` says, a character that does not
// fit begun. Returns 0 when the frame took what it would (the rest, if
// any, held back for more input), else glibc's status.
int run_frame(const BackStepData &d, icv_state &cd, BackPass &p, const unsigned char *end, bool final,
              bool &skipped) {
    while (p.in != end) {
        const encode::Encoded e = encode::encode_block(*d.module, cd, d.source, p.in, static_cast<size_t>(end - p.in),
                                                       final, p.out, static_cast<size_t>(p.outend - p.out));
        p.in += e.consumed;
        p.out += e.produced;
        p.irreversible += e.irreversible;
        if (e.stop == encode::Stop::end) return 0;
        if (e.stop == encode::Stop::no_room) {
            if (!begin(d, cd, p, end, final) || p.held.kind != BackHeld::none) return __GCONV_FULL_OUTPUT;
            continue;
        }
        // //IGNORE: the character or fault is skipped and counted, and the
        // call reports it once all is taken, as glibc's own steps do.
        if (e.stop == encode::Stop::illegal && p.ignore && e.error_length != 0) {
            p.in += e.error_length;
            ++p.irreversible;
            skipped = true;
            continue;
        }
        return e.stop == encode::Stop::illegal ? __GCONV_ILLEGAL_INPUT : __GCONV_INCOMPLETE_INPUT;
    }
    return 0;
}

}  // namespace

int convert_back_pass(const BackStepData &d, BackPass &p) {
    if (p.held.kind != BackHeld::none && !write_held(d, p)) return __GCONV_FULL_OUTPUT;
    icv_state cd = d.descriptor;
    bool skipped = false;
    const size_t n = static_cast<size_t>(p.inend - p.in);
    // First as if more input followed, so that what a fault or a form is
    // is decided by what comes after it; the frame holds back a tail that
    // more input may change. A UTF-8 fault is told from a cut character by
    // the frame's decoder itself.
    const unsigned char *const open_end = d.source == encode::Source::utf8 ? p.inend : p.in + whole_end(d.source, p.in, n);
    int status = run_frame(d, cd, p, open_end, false, skipped);
    if (status != 0) return status;
    // Then that tail as all there is, up to a character the end cuts: a
    // hex form text cut by the end is written as it is, and the cut
    // character is the caller's to give again with what follows.
    const unsigned char *const whole = p.in + whole_end(d.source, p.in, static_cast<size_t>(p.inend - p.in));
    status = run_frame(d, cd, p, whole, true, skipped);
    if (status != 0) return status;
    if (p.in != p.inend) return __GCONV_INCOMPLETE_INPUT;
    return skipped ? __GCONV_ILLEGAL_INPUT : __GCONV_EMPTY_INPUT;
}

}  // namespace wuk_gconv
