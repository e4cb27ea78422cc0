// A test fixture run once per kernel of the fast run. A kernel this CPU
// cannot run is reported as skipped, not passed.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "ordinary_kernels.h"

class EveryKernel : public ::testing::TestWithParam<size_t> {
protected:
    void SetUp() override {
        if (!kernel().supported()) GTEST_SKIP() << "this CPU cannot run the " << kernel().name << " kernel";
    }
    static const wuk::NamedKernel &kernel_at(size_t i) { return wuk::kOrdinaryKernels[i]; }
    const wuk::NamedKernel &kernel() const { return kernel_at(GetParam()); }
};

// Instantiated per suite as
//   INSTANTIATE_TEST_SUITE_P(Kernels, Suite, kEveryKernel, kernel_param_name);
inline const auto kEveryKernel = ::testing::Range<size_t>(0, wuk::kKernelCount);

inline std::string kernel_param_name(const ::testing::TestParamInfo<size_t> &info) {
    return wuk::kOrdinaryKernels[info.param].name;
}
