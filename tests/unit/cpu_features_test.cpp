// The feature bits the load-time resolvers choose by, held bit by bit to
// cpuid and XCR0 as the test reads them itself (the functions of <cpuid.h>,
// its own xgetbv), with each feature's leaf, register and bit written out
// here rather than taken from the header's macros. On this machine, and
// under the emulated CPUs of the test command, where features such as SSE3
// and SSSE3 come apart, a feature read from a neighbour's bit shows; and
// words with one bit set, or all but one, show it on any CPU.
// ctest-labels: cpu_paths
#include <cpuid.h>
#include <gtest/gtest.h>

#include "common/cpu_features.h"

namespace {

using wuk::CpuFeatures;
using wuk::CpuidWords;

enum class Word { Leaf1Ecx, Leaf1Edx, Leaf7Ebx, Leaf7Ecx };

struct FeatureBit {
    const char *name;
    bool CpuFeatures::*member;
    Word word;
    unsigned bit;
};

// Where each feature lives. os_saves_ymm and os_saves_zmm are not one bit:
// OSXSAVE (leaf 1 ECX bit 27) with XCR0 bits 1 and 2 (XMM and YMM state),
// or bits 5 to 7 (opmask and ZMM state), checked apart.
const FeatureBit kBits[] = {
    {"SSE2, leaf 1 EDX bit 26", &CpuFeatures::sse2, Word::Leaf1Edx, 26},
    {"SSSE3, leaf 1 ECX bit 9", &CpuFeatures::ssse3, Word::Leaf1Ecx, 9},
    {"POPCNT, leaf 1 ECX bit 23", &CpuFeatures::popcnt, Word::Leaf1Ecx, 23},
    {"AVX, leaf 1 ECX bit 28", &CpuFeatures::avx, Word::Leaf1Ecx, 28},
    {"AVX2, leaf 7 subleaf 0 EBX bit 5", &CpuFeatures::avx2, Word::Leaf7Ebx, 5},
    {"AVX512F, leaf 7 subleaf 0 EBX bit 16", &CpuFeatures::avx512f, Word::Leaf7Ebx, 16},
    {"AVX512BW, leaf 7 subleaf 0 EBX bit 30", &CpuFeatures::avx512bw, Word::Leaf7Ebx, 30},
    {"AVX512VL, leaf 7 subleaf 0 EBX bit 31", &CpuFeatures::avx512vl, Word::Leaf7Ebx, 31},
    {"AVX512_VBMI2, leaf 7 subleaf 0 ECX bit 6", &CpuFeatures::avx512vbmi2, Word::Leaf7Ecx, 6},
};
constexpr unsigned kOsxsave = 1u << 27;  // leaf 1 ECX
constexpr unsigned kXmmYmmState = 6;     // XCR0 bits 1 and 2
constexpr unsigned kZmmState = 0xE0;     // XCR0 bits 5 to 7

unsigned &word_of(CpuidWords &w, Word word) {
    switch (word) {
    case Word::Leaf1Ecx: return w.leaf1_ecx;
    case Word::Leaf1Edx: return w.leaf1_edx;
    case Word::Leaf7Ebx: return w.leaf7_ebx;
    case Word::Leaf7Ecx: return w.leaf7_ecx;
    }
    return w.leaf1_ecx;
}

// cpuid and XCR0 as this test reads them, apart from cpu_features.h.
struct Raw {
    unsigned leaf1_ecx = 0, leaf1_edx = 0, leaf7_ebx = 0, xcr0_low = 0, leaf7_ecx = 0;
};

Raw read_raw() {
    Raw r;
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
        r.leaf1_ecx = ecx;
        r.leaf1_edx = edx;
    }
    // Zero beyond the CPU's highest leaf.
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) {
        r.leaf7_ebx = ebx;
        r.leaf7_ecx = ecx;
    }
    if (r.leaf1_ecx & kOsxsave) {
        unsigned high = 0;
        __asm__ volatile("xgetbv" : "=a"(r.xcr0_low), "=d"(high) : "c"(0));
    }
    return r;
}

unsigned raw_word(const Raw &r, Word word) {
    switch (word) {
    case Word::Leaf1Ecx: return r.leaf1_ecx;
    case Word::Leaf1Edx: return r.leaf1_edx;
    case Word::Leaf7Ebx: return r.leaf7_ebx;
    case Word::Leaf7Ecx: return r.leaf7_ecx;
    }
    return 0;
}

TEST(CpuFeatures, EachBitAsThisCpuReportsIt) {
    const Raw raw = read_raw();
    const CpuFeatures f = wuk::read_cpu_features();
    for (const FeatureBit &b : kBits)
        EXPECT_EQ(f.*b.member, ((raw_word(raw, b.word) >> b.bit) & 1) != 0)
            << b.name << " (leaf 1 ECX " << std::hex << raw.leaf1_ecx << ", EDX " << raw.leaf1_edx
            << ", leaf 7 EBX " << raw.leaf7_ebx << ")";
    const bool os_saves_ymm = (raw.leaf1_ecx & kOsxsave) && (raw.xcr0_low & kXmmYmmState) == kXmmYmmState;
    EXPECT_EQ(f.os_saves_ymm, os_saves_ymm) << "OSXSAVE and XCR0 " << std::hex << raw.xcr0_low;
    const bool os_saves_zmm = (raw.leaf1_ecx & kOsxsave) && (raw.xcr0_low & kZmmState) == kZmmState;
    EXPECT_EQ(f.os_saves_zmm, os_saves_zmm) << "OSXSAVE and XCR0 " << std::hex << raw.xcr0_low;
}

// Each feature from its own bit: set alone it gives that feature and no
// other; cleared among all the others set, it alone is missing.
TEST(CpuFeatures, EachFeatureFromItsOwnBit) {
    for (const FeatureBit &b : kBits) {
        CpuidWords alone{};
        word_of(alone, b.word) = 1u << b.bit;
        CpuidWords all_but{~0u, ~0u, ~0u, ~0u, ~0u};
        word_of(all_but, b.word) &= ~(1u << b.bit);
        const CpuFeatures from_alone = wuk::features_from(alone), from_all_but = wuk::features_from(all_but);
        for (const FeatureBit &other : kBits) {
            EXPECT_EQ(from_alone.*other.member, &other == &b) << other.name << ", with only " << b.name << " set";
            EXPECT_EQ(from_all_but.*other.member, &other != &b) << other.name << ", with all but " << b.name << " set";
        }
        EXPECT_FALSE(from_alone.os_saves_ymm) << "with only " << b.name << " set";
        EXPECT_FALSE(from_alone.os_saves_zmm) << "with only " << b.name << " set";
    }
    struct Case {
        unsigned ecx, xcr0;
        bool saves;
    };
    const Case ymm_cases[] = {
        {kOsxsave, kXmmYmmState, true},
        {kOsxsave, 0xFFFFFFFF, true},
        {kOsxsave, 2, false},  // XMM state only
        {kOsxsave, 4, false},  // YMM state only
        {~kOsxsave, kXmmYmmState, false},
    };
    for (const Case &c : ymm_cases)
        EXPECT_EQ(wuk::features_from(CpuidWords{c.ecx, 0, 0, c.xcr0, 0}).os_saves_ymm, c.saves)
            << std::hex << "ECX " << c.ecx << ", XCR0 " << c.xcr0;
    const Case zmm_cases[] = {
        {kOsxsave, kZmmState, true},
        {kOsxsave, 0xFFFFFFFF, true},
        {kOsxsave, 0x60, false},  // no opmask state
        {kOsxsave, 0xA0, false},  // no upper halves of ZMM0-15
        {kOsxsave, 0xC0, false},  // no ZMM16-31
        {kOsxsave, kXmmYmmState, false},
        {~kOsxsave, kZmmState, false},
    };
    for (const Case &c : zmm_cases)
        EXPECT_EQ(wuk::features_from(CpuidWords{c.ecx, 0, 0, c.xcr0, 0}).os_saves_zmm, c.saves)
            << std::hex << "ECX " << c.ecx << ", XCR0 " << c.xcr0;
}

}  // namespace
