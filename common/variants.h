// Named variants of one function and the choice among them, for the code
// that is chosen by the CPU's features when its object is loaded: the fast
// run's kernels, the text decoders, the UTF-8 encoders.
//
// A table lists a function's variants from the plainest up, the first being
// the reference that runs everywhere; each says which features it needs.
// The choice is the last variant whose needs the features meet. A resolver
// calls choose<kTable>(read_cpu_features()) and nothing else: the table is
// read at compile time, so the resolver touches no data of its object
// (cpu_features.h says why it must not).
#pragma once

#include <cstddef>
#include <iterator>

#include "common/cpu_features.h"

namespace wuk {

// The features a variant may need, as bits.
enum Feature : unsigned {
    kSse2 = 1u << 0,
    kSsse3 = 1u << 1,
    kPopcnt = 1u << 2,
    kAvx2 = 1u << 3,  // avx2_usable: the CPU has it and the OS saves YMM
    kAvx512Vbmi2 = 1u << 4,  // avx512_vbmi2_usable: F, BW, VL, VBMI2 and the OS saves ZMM
};

[[gnu::always_inline]] WUK_UNINSTRUMENTED inline constexpr unsigned feature_bits(const CpuFeatures &f) {
    return (f.sse2 ? kSse2 : 0u) | (f.ssse3 ? kSsse3 : 0u) | (f.popcnt ? kPopcnt : 0u) |
           (avx2_usable(f) ? kAvx2 : 0u) | (avx512_vbmi2_usable(f) ? kAvx512Vbmi2 : 0u);
}

template <typename Fn>
struct Variant {
    const char *name;
    Fn fn;
    unsigned needs;  // Feature bits

    constexpr bool runs_with(const CpuFeatures &f) const { return (needs & ~feature_bits(f)) == 0; }
    // Whether this CPU can run it, for the tests and the benchmark.
    bool runs_here() const { return runs_with(read_cpu_features()); }
};

// The variant for a CPU with these features: the last in the table whose
// needs they meet, else the first. Unrolled at compile time from the end.
template <const auto &Table, size_t I = std::size(Table) - 1>
[[gnu::always_inline]] WUK_UNINSTRUMENTED inline auto choose(const CpuFeatures &f) {
    constexpr auto variant = Table[I];
    if constexpr (I == 0) {
        return variant.fn;
    } else {
        if ((variant.needs & ~feature_bits(f)) == 0) return variant.fn;
        return choose<Table, I - 1>(f);
    }
}

// A variant's name in its table, for the tests.
template <typename Fn, size_t N>
const char *variant_name(const Variant<Fn> (&table)[N], Fn fn) {
    for (const Variant<Fn> &v : table)
        if (v.fn == fn) return v.name;
    return "an unknown variant";
}

}  // namespace wuk
