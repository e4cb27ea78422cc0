// Invariant checks of the fuzz targets: a broken invariant is a finding, so
// it stops the run with a trap that libFuzzer records as a crash.
#pragma once

#include <cstdio>

namespace fuzz {

inline void require(bool holds, const char *invariant) {
    if (holds) return;
    std::fprintf(stderr, "invariant broken: %s\n", invariant);
    std::fflush(stderr);
    __builtin_trap();
}

}  // namespace fuzz
