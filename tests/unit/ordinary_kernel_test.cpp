// The fast path's kernel against the shared decoder, exhaustively: every
// value of the 23 bits a process-code value is examined by (tag, high,
// middle and low field) under a few patterns of the unexamined bits 21-27
// and 30-31, in every mode of the kernel. A value is ordinary, and must be
// converted by the kernel to its cell, exactly when decode_euc accepts it,
// map_euc_code gives a character, and it neither stops string mode nor may
// begin a hex form under restoration; any other value must end the run.
// The one latitude: a NUL with unexamined bits set outside string mode may
// be converted or handed on (the fast path hands it on).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "code_set_tables.h"
#include "euc_decode.h"
#include "fast_run.h"
#include "hex_form.h"

namespace {

// The shape of a kernel: converts up to n ordinary values, returns how many.
using KernelFn = size_t (*)(const unsigned char *in, unsigned char *out, size_t n, bool stop_at_nul, bool restore);

struct Kernel {
    const char *name;
    KernelFn unchecked;  // neither string mode nor restoration
    KernelFn checked;
};

void PrintTo(const Kernel &k, std::ostream *os) { *os << k.name; }

const Kernel kKernels[] = {
    {"scalar", wuk::convert_ordinary<false>, wuk::convert_ordinary<true>},
};

enum class Expect { kUnit, kHandedOn, kEither };

// What the shared decoder says of one value, before the mode is applied.
struct Decoded {
    Expect expect;
    uint16_t unit;
    bool nul;          // euc_code 0: stops string mode
    bool begins_form;  // may begin a hex form under restoration
};

Decoded decoded(uint32_t value) {
    uint16_t euc_code;
    if (!wuk::decode_euc(value, euc_code)) return {Expect::kHandedOn, 0, false, false};
    const bool nul = euc_code == 0, begins_form = wuk::begins_hex_form(value);
    const uint16_t u = wuk::map_euc_code(euc_code);
    if (u == wuk::kNoCharacter) return {Expect::kHandedOn, 0, nul, begins_form};
    if (nul && value != 0) return {Expect::kEither, 0, nul, begins_form};
    return {Expect::kUnit, u, nul, begins_form};
}

struct Mode {
    bool stop_at_nul, restore;
};

Expect expected(const Decoded &d, Mode m) {
    if ((m.stop_at_nul && d.nul) || (m.restore && d.begins_form)) return Expect::kHandedOn;
    return d.expect;
}

// Bits 0-20 and 28-29 from the 23 bits of i; the rest from the pattern.
uint32_t examined_value(uint32_t i, uint32_t unexamined) { return (i & 0x1FFFFF) | (i >> 21) << 28 | unexamined; }

constexpr uint32_t kUnexaminedPatterns[] = {0, 0xCFE00000, 0x00200000, 0x80000000};
constexpr Mode kModes[] = {{false, false}, {true, false}, {false, true}, {true, true}};
constexpr uint32_t kExamined = 1u << 23;
constexpr size_t kChunk = 4096;

std::string describe(const char *what, const std::vector<unsigned char> &in, size_t k, uint16_t unit) {
    uint32_t value;
    std::memcpy(&value, &in[4 * k], 4);
    char buf[96];
    std::snprintf(buf, sizeof buf, "value 0x%08X: %s U+%04X", value, what, unit);
    return buf;
}

// Runs the kernel in one mode over a chunk, restarting behind each value it
// hands on; returns the first disagreement, or an empty string.
std::string disagreement(KernelFn kernel, Mode m, const std::vector<unsigned char> &in,
                         const std::vector<Decoded> &want) {
    std::vector<unsigned char> out(want.size() * 2, 0xCC);
    size_t pos = 0;
    while (pos < want.size()) {
        const size_t done = kernel(&in[4 * pos], &out[2 * pos], want.size() - pos, m.stop_at_nul, m.restore);
        for (size_t k = pos; k < pos + done; ++k) {
            const uint16_t got = static_cast<uint16_t>(out[2 * k] | out[2 * k + 1] << 8);
            const Expect e = expected(want[k], m);
            if (e == Expect::kHandedOn) return describe("to be handed on, converted to", in, k, got);
            if (got != want[k].unit) return describe("converted to the wrong unit, not", in, k, want[k].unit);
        }
        pos += done;
        if (pos == want.size()) break;
        if (expected(want[pos], m) == Expect::kUnit) return describe("handed on, not converted to", in, pos, want[pos].unit);
        ++pos;
    }
    return "";
}

class OrdinaryKernel : public testing::TestWithParam<Kernel> {};

TEST_P(OrdinaryKernel, EqualsTheSharedDecoderOnEveryExaminedValue) {
    const Kernel &kernel = GetParam();
    std::vector<unsigned char> in(kChunk * 4);
    std::vector<Decoded> want(kChunk);
    for (uint32_t unexamined : kUnexaminedPatterns) {
        std::string first_fault[std::size(kModes)];
        for (uint32_t first = 0; first < kExamined; first += kChunk) {
            for (size_t k = 0; k < kChunk; ++k) {
                const uint32_t value = examined_value(first + static_cast<uint32_t>(k), unexamined);
                std::memcpy(&in[4 * k], &value, 4);  // little-endian hosts only
                want[k] = decoded(value);
            }
            for (size_t i = 0; i < std::size(kModes); ++i) {
                if (!first_fault[i].empty()) continue;
                const Mode m = kModes[i];
                first_fault[i] = disagreement(m.stop_at_nul || m.restore ? kernel.checked : kernel.unchecked, m, in, want);
            }
        }
        for (size_t i = 0; i < std::size(kModes); ++i)
            EXPECT_EQ(first_fault[i], "") << "stop at NUL " << kModes[i].stop_at_nul << ", restore "
                                          << kModes[i].restore << ", unexamined bits 0x" << std::hex << unexamined;
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, OrdinaryKernel, testing::ValuesIn(kKernels),
                         [](const testing::TestParamInfo<Kernel> &info) { return std::string(info.param.name); });

}  // namespace
