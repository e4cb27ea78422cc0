// The choice among a table's variants (variants.h), held to a table of
// feature bits and the variant each must get; and the choice the load-time
// resolver makes on the CPU the test runs on. The test command runs these
// under emulated CPUs and names, in an environment variable, the variant
// each must get, so a resolver that picks a variant the CPU cannot run, or
// one below the best it can, fails there.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common/variants.h"

// sse2, popcnt, avx, avx2, os_saves_ymm, ssse3, then avx512f, avx512bw,
// avx512vl, avx512vbmi2, os_saves_zmm, as cpu_features.h orders them.
struct ChoiceCase {
    const char *what;
    wuk::CpuFeatures features;
    const char *variant;
};

template <const auto &Table, size_t N>
void expect_choices(const ChoiceCase (&cases)[N]) {
    for (const ChoiceCase &c : cases)
        EXPECT_STREQ(wuk::variant_name(Table, wuk::choose<Table>(c.features)), c.variant) << c.what;
}

// The resolver's pick: the variant named by the environment variable
// `expected_env` when set, else the best this CPU runs (the last the table
// lists that it runs, the table going from the plainest up).
template <const auto &Table, typename Fn>
void expect_resolver_pick(Fn picked, const char *expected_env) {
    const std::string name = wuk::variant_name(Table, picked);
    if (const char *expected = std::getenv(expected_env)) {
        EXPECT_EQ(name, expected);
        return;
    }
    std::string best;
    for (const auto &v : Table)
        if (v.runs_here()) best = v.name;
    EXPECT_EQ(name, best);
}
