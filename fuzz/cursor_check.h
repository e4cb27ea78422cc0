// The contract shared by the helpers that take cursors: a helper either
// succeeds with the expected output, or fails with the expected errno and
// moves no cursor; it never writes before the output or outside the room.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/byte_reader.h"
#include "fuzz/guarded_region.h"
#include "fuzz/require.h"

namespace fuzz {

struct Cursors {
    const unsigned char *in;
    size_t in_left;
    unsigned char *out;
    size_t out_left;
};

// What a helper call must do: fail with error (0: succeed), consume
// consumed bytes and write output.
struct HelperExpectation {
    int error = 0;
    size_t consumed = 0;
    Bytes output;
};

// room decides between success and E2BIG when the helper itself would
// succeed.
inline HelperExpectation with_room(HelperExpectation e, size_t room) {
    if (e.error == 0 && e.output.size() > room) {
        e.error = E2BIG;
        e.output.clear();
        e.consumed = 0;
    }
    return e;
}

inline void check_cursors(const Cursors &before, const Cursors &after, const unsigned char *out_start, int result,
                          int failure, int error, const HelperExpectation &e) {
    require(canary_intact(out_start), "nothing written before the output");
    if (e.error != 0) {
        require(result == failure && error == e.error, "fails with the expected errno");
        require(after.in == before.in && after.in_left == before.in_left && after.out == before.out &&
                    after.out_left == before.out_left,
                "a failure moves no cursor");
        return;
    }
    require(result != failure, "succeeds");
    require(after.in == before.in + e.consumed && after.in_left == before.in_left - e.consumed,
            "consumes the expected input");
    require(after.out == before.out + e.output.size() && after.out_left == before.out_left - e.output.size(),
            "writes the expected length");
    require(e.output.empty() || std::memcmp(before.out, e.output.data(), e.output.size()) == 0,
            "writes the expected bytes");
}

}  // namespace fuzz
