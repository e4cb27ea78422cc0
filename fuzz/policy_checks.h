// The error policy called directly: the n offending bytes stand before the
// input pointer; the policy writes their forms, replacements or nothing,
// all or nothing, and never moves the input.
#pragma once

#include <algorithm>
#include <cerrno>

#include "fuzz/cursor_check.h"
#include "fuzz/helper_input.h"
#include "fuzz/policy_model.h"

namespace fuzz {

// Puts the offending bytes directly before the input cursor, predicts the outcome with the policy
// model, then calls the chosen policy function on a copy of the cursors and compares. The
// prediction starts from the descriptor as it stands before the call, because the call itself
// changes the count. The same switch value picks both model and function, so the two switches must
// stay in step.
enum class PolicyEntry { Illegal, NonIdentical, Invalid };

inline void fuzz_policy(const HelperInput &h, icv_state *cd, const GuardedRegion &in_region,
                        const GuardedRegion &out_region, PolicyEntry entry) {
    // -2..8 offending bytes; the invalid entry takes the one byte before.
    const int n = entry == PolicyEntry::Invalid ? 1 : static_cast<int>(h.count % 11) - 2;
    // A count of zero or below leaves no bytes before the cursor, yet the raw n still goes to the
    // policy. For such n the illegal policy writes nothing, while the non-identical one still
    // counts one character.
    const size_t prefix = static_cast<size_t>(std::max(n, 0));
    Bytes bytes = h.bytes;
    if (bytes.size() < prefix) bytes.resize(prefix);
    const uint8_t *start = place_at_guard(in_region, bytes.data(), bytes.size());
    const Cursors before{start + prefix, bytes.size() - prefix, guarded_tail(out_region, h.room), h.room};

    const ModelDescriptor d = model_of(cd);
    ModelOutput model = start_output(d);
    bool ok = true;
    switch (entry) {
    case PolicyEntry::Illegal: ok = model_illegal(model, start, n, d); break;
    case PolicyEntry::NonIdentical: model_non_identical(model, start, n, d); break;
    case PolicyEntry::Invalid: ok = model_replacement(model, start[0], d); break;
    }
    HelperExpectation e;
    e.error = ok ? 0 : EILSEQ;
    e.output = model.bytes;
    e = with_room(e, h.room);

    const uint32_t count_before = static_cast<uint32_t>(cd->non_identical_count);
    Cursors after = before;
    errno = 0;
    int result = 0;
    switch (entry) {
    case PolicyEntry::Illegal:
        result = __icv_illegal(&after.in, &after.in_left, &after.out, &after.out_left, cd, n);
        break;
    case PolicyEntry::NonIdentical: result = __icv_non_identical(&after.in, &after.out, &after.out_left, cd, n); break;
    case PolicyEntry::Invalid: result = __icv_invalid(&after.in, &after.out, &after.out_left, cd); break;
    }
    check_cursors(before, after, before.out, result, -1, errno, e);
    require(result == 0 || result == -1, "policy: 0 or -1");
    const uint32_t counted = static_cast<uint32_t>(cd->non_identical_count) - count_before;
    // On failure the policy may have counted part of its replacements before stopping, so any
    // count up to the model's passes.
    require(e.error == 0 ? counted == model.counted : counted <= model.counted, "policy: count");
}

}  // namespace fuzz
