// One call of _icv_iconv on guarded memory, the invariants every call must
// keep, and its comparison with the reference model.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/conversion_model.h"
#include "fuzz/guarded_region.h"
#include "fuzz/require.h"
#include "wuk-iconv/wuk_iconv.h"

namespace fuzz {

using IconvEntry = size_t (*)(icv_state *, char **, size_t *, char **, size_t *);

inline bool is_conversion_errno(int error) { return error == E2BIG || error == EILSEQ || error == EINVAL; }

struct CallOutcome {
    int error = 0;  // 0: success
    size_t consumed = 0;
    Bytes written;  // the committed output
};

// Input placed to end at a guard page, output room exactly room bytes long
// and also ending at one. Checks the cursor arithmetic, that neither the
// input nor anything before the output was written, the return value, and
// errno; then the outcome against the model's trace of the same input.
// iconv is _icv_iconv or the same loop with one kernel of the fast run.
inline CallOutcome checked_iconv(icv_state *cd, const Bytes &input, size_t room, const GuardedRegion &in_region,
                                 const GuardedRegion &out_region, IconvEntry iconv = _icv_iconv) {
    const Trace trace = model_conversion(input.data(), input.size(), model_of(cd));
    const uint32_t count_before = static_cast<uint32_t>(cd->non_identical_count);

    uint8_t *in = place_at_guard(in_region, input.data(), input.size());
    uint8_t *out = guarded_tail(out_region, room);
    char *in_cursor = reinterpret_cast<char *>(in);
    char *out_cursor = reinterpret_cast<char *>(out);
    size_t in_left = input.size(), out_left = room;
    errno = 0;
    const size_t result = iconv(cd, &in_cursor, &in_left, &out_cursor, &out_left);
    const int error = errno;

    require(in_left <= input.size(), "input left never grows");
    require(in_cursor == reinterpret_cast<char *>(in) + (input.size() - in_left), "input consumed + left = given");
    require(out_left <= room, "output left never grows");
    require(out_cursor == reinterpret_cast<char *>(out) + (room - out_left), "output written + left = room");
    require(canary_intact(out), "nothing written before the output");
    require(input.empty() || std::memcmp(in, input.data(), input.size()) == 0, "input left untouched");
    const uint32_t count_after = static_cast<uint32_t>(cd->non_identical_count);
    if (result == ICV_FAILED)
        require(is_conversion_errno(error), "failure errno is E2BIG, EILSEQ or EINVAL");
    else
        require(result == count_after, "success returns the running count");

    CallOutcome outcome;
    outcome.error = result == ICV_FAILED ? error : 0;
    outcome.consumed = input.size() - in_left;
    outcome.written.assign(out, out + (room - out_left));

    const ExpectedCall expected = expect_call(trace, room);
    require(outcome.error == expected.error, "model: same outcome");
    require(outcome.consumed == expected.consumed, "model: same input consumed");
    require(outcome.written.size() == expected.written, "model: same output length");
    require(std::equal(outcome.written.begin(), outcome.written.end(), trace.output.begin()),
            "model: same output bytes");
    const uint32_t counted = count_after - count_before;
    require(counted >= expected.counted_min && counted <= expected.counted_max, "model: count");
    if (outcome.error != E2BIG) require((cd->bom_written == 0) == expected.bom_pending_after, "model: mark state");
    return outcome;
}

}  // namespace fuzz
