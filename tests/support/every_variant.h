// A test fixture run once per variant of a table of variants (variants.h:
// the fast run's kernels, the text decoders, the UTF-8 encoders). A variant
// this CPU cannot run is reported as skipped, not passed.
#pragma once

#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "common/variants.h"

template <const auto &Table>
class EveryVariant : public ::testing::TestWithParam<size_t> {
protected:
    void SetUp() override {
        if (!variant().runs_here()) GTEST_SKIP() << "this CPU cannot run the " << variant().name << " variant";
    }
    static const auto &variant_at(size_t i) { return Table[i]; }
    const auto &variant() const { return variant_at(GetParam()); }

public:
    // Instantiated per suite as
    //   INSTANTIATE_TEST_SUITE_P(Kernels, Suite, Suite::all(), Suite::param_name);
    static auto all() { return ::testing::Range<size_t>(0, std::size(Table)); }
    static std::string param_name(const ::testing::TestParamInfo<size_t> &info) { return Table[info.param].name; }
};
