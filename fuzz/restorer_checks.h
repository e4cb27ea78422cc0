// The hex restorers called directly: unit 0 stands before the input
// pointer, five more units must follow within the input, and a form found
// becomes its one raw byte.
#pragma once

#include <cerrno>

#include "fuzz/conversion_model.h"
#include "fuzz/cursor_check.h"
#include "fuzz/helper_input.h"

namespace fuzz {

// Predicts whether six consecutive units spell a hex form, then runs the matching restorer and
// compares cursors, output and result. The unit width drives everything: where the input cursor
// starts, how much input a form needs and how much is consumed. The descriptor supplies the byte
// order and restore bits for the prediction and must come out with its count and behaviour
// unchanged.
enum class Restorer { ProcessCode, Bytes1, Ucs2 };

inline size_t unit_width(Restorer r) { return r == Restorer::ProcessCode ? 4 : r == Restorer::Ucs2 ? 2 : 1; }

// Only the two-byte units follow the descriptor's byte order; process code is read low byte first
// whatever it says. Bytes 49 00 give 'I' when little is true and 0x4900 otherwise.
inline uint32_t read_unit(const uint8_t *p, Restorer r, bool little) {
    switch (r) {
    case Restorer::ProcessCode: return le32(p);
    case Restorer::Ucs2: return little ? uint32_t{p[0]} | uint32_t{p[1]} << 8 : uint32_t{p[0]} << 8 | p[1];
    case Restorer::Bytes1: return p[0];
    }
    return 0;
}

// The byte of the form at unit0, or -1.
inline int expected_form(const uint8_t *unit0, Restorer r, const icv_state *cd) {
    // Reads six whole units from unit0, so the caller must first make sure that they are there.
    const size_t w = unit_width(r);
    uint32_t u[6];
    for (size_t i = 0; i < 6; ++i) u[i] = read_unit(unit0 + i * w, r, cd->little_endian == 1);
    // The byte restorer takes each prefix only under its own restore bit.
    const bool take_il = r != Restorer::Bytes1 || (cd->behavior & FLAG_ILLEGAL_RESTORE_HEX);
    const bool take_ni = r != Restorer::Bytes1 || (cd->behavior & FLAG_NON_IDENTICAL_RESTORE_HEX);
    const bool prefixed = (take_il && u[0] == 'I' && u[1] == 'L') || (take_ni && u[0] == 'N' && u[1] == 'I');
    if (!prefixed || u[2] != '-' || u[3] != '-' || !is_upper_hex(u[4]) || !is_upper_hex(u[5])) return -1;
    // The digits '8' and 'F' give 8 << 4 | 15, the byte 0x8F.
    return static_cast<int>(hex_nibble(u[4]) << 4 | hex_nibble(u[5]));
}

inline void fuzz_restorer(const HelperInput &h, icv_state *cd, const GuardedRegion &in_region,
                          const GuardedRegion &out_region, Restorer r) {
    const size_t w = unit_width(r);
    Bytes bytes = h.bytes;
    // Pads short input with zero bytes so that unit 0 exists and the remaining length cannot wrap
    // below zero.
    if (bytes.size() < w) bytes.resize(w);
    const uint8_t *start = place_at_guard(in_region, bytes.data(), bytes.size());
    const Cursors before{start + w, bytes.size() - w, guarded_tail(out_region, h.room), h.room};

    // With two-byte units, ten bytes must follow unit 0; anything shorter counts as no form and is
    // never read.
    const int byte = before.in_left >= 5 * w ? expected_form(start, r, cd) : -1;
    HelperExpectation e;
    if (byte >= 0) {
        // Unit 0 already lies behind the cursor, so only the other five are consumed.
        e.consumed = 5 * w;
        e.output = {static_cast<uint8_t>(byte)};
    }
    e = with_room(e, h.room);

    const icv_state descriptor = *cd;
    Cursors after = before;
    errno = 0;
    int result = 0;
    switch (r) {
    case Restorer::ProcessCode:
        result = __restore_hex_wchar(&after.in, &after.in_left, &after.out, &after.out_left, cd);
        break;
    case Restorer::Bytes1:
        result = __restore_hex_ascii(&after.in, &after.in_left, &after.out, &after.out_left, cd);
        break;
    case Restorer::Ucs2:
        result = __restore_hex_ucs(&after.in, &after.in_left, &after.out, &after.out_left, cd);
        break;
    }
    check_cursors(before, after, before.out, result, -1, errno, e);
    if (e.error == 0) require(result == (byte >= 0 ? 1 : 0), "restorer: 1 for a form, 0 for none");
    require(cd->non_identical_count == descriptor.non_identical_count && cd->behavior == descriptor.behavior,
            "restorer: descriptor kept");
}

}  // namespace fuzz
