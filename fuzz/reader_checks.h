// The EUC and PCK process-code readers called directly: the result, the
// code, the output of the policy they invoke, and nothing committed on -1.
#pragma once

#include <cerrno>
#include <cstring>

#include "fuzz/conversion_model.h"
#include "fuzz/cursor_check.h"
#include "fuzz/helper_input.h"

namespace fuzz {

// The first input byte stands before the input pointer, where a reader
// with nothing left to read must not take it as the replaced byte.
inline void fuzz_reader(const HelperInput &h, icv_state *cd, const GuardedRegion &in_region,
                        const GuardedRegion &out_region, Decoding decoding) {
    Bytes bytes = h.bytes;
    if (bytes.empty()) bytes.push_back(0);
    const uint8_t *start = place_at_guard(in_region, bytes.data(), bytes.size());
    const Cursors before{start + 1, bytes.size() - 1, guarded_tail(out_region, h.room), h.room};

    const ModelDescriptor d = model_of(cd);
    ModelOutput model = start_output(d);
    const ReaderStep step = model_read(before.in, before.in_left, d, decoding, model);
    HelperExpectation e;
    e.error = step.result == -1 ? step.error : 0;
    e.consumed = step.consumed;
    e.output = model.bytes;
    e = with_room(e, h.room);

    const uint32_t count_before = static_cast<uint32_t>(cd->non_identical_count);
    constexpr uint16_t kUntouched = 0xFFFF;  // no valid code of either reader
    uint16_t code = kUntouched;
    Cursors after = before;
    errno = 0;
    const int result = decoding == Decoding::Euc
                           ? __read_eucwchar(&code, &after.in, &after.in_left, &after.out, &after.out_left, cd)
                           : __read_pckwchar(&code, &after.in, &after.in_left, &after.out, &after.out_left, cd);
    const int error = errno;

    check_cursors(before, after, before.out, result, -1, error, e);
    require(std::memcmp(start, bytes.data(), bytes.size()) == 0, "input left untouched");
    const uint32_t counted = static_cast<uint32_t>(cd->non_identical_count) - count_before;
    if (e.error == 0) {
        require(result == step.result, "reader: 4 for a character, 0 for input taken without one");
        require(result != 4 || code == step.code, "reader: the character's code");
        require(result == 4 || code == kUntouched, "reader: code only for a character");
        require(counted == model.counted, "reader: count");
    } else {
        require(code == kUntouched, "reader: no code on failure");
        require(counted <= model.counted, "reader: count on failure");
    }
}

}  // namespace fuzz
