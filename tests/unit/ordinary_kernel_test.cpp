// Each kernel of the fast run against the shared decoder, exhaustively:
// every value of the 23 bits a process-code value is examined by (tag,
// high, middle and low field) under a few patterns of the unexamined bits
// 21-27 and 30-31, with and without each of the stops. A value is ordinary, and must be
// converted by the kernel to its cell, exactly when decode_euc accepts it,
// map_euc_code gives a character, and it neither stops string mode nor may
// begin a hex form under restoration; any other value must end the run.
// The one latitude: a NUL with unexamined bits set outside string mode may
// be converted or handed on (the kernels hand it on).
// ctest-labels: cpu_paths
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "module/code_set_tables.h"
#include "wchar/euc_decode.h"
#include "tests/support/every_variant.h"
#include "common/hex_form.h"
#include "module/ordinary_kernels.h"

namespace {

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

Expect expected(const Decoded &d, unsigned stops) {
    if (((stops & wuk::kStopAtNul) != 0 && d.nul) || ((stops & wuk::kStopAtHexStart) != 0 && d.begins_form))
        return Expect::kHandedOn;
    return d.expect;
}

// Bits 0-20 and 28-29 from the 23 bits of i; the rest from the pattern.
uint32_t examined_value(uint32_t i, uint32_t unexamined) { return (i & 0x1FFFFF) | (i >> 21) << 28 | unexamined; }

// No stops first. The stops change what is expected only of NULs and of
// whole values, so they run under the first two patterns: one that leaves
// a NUL plain and one that does not.
constexpr uint32_t kUnexaminedPatterns[] = {0, 0x80000000, 0xCFE00000, 0x00200000};
constexpr size_t kPatternsWithStops = 2;
constexpr unsigned kModes[] = {0, wuk::kStopAtNul, wuk::kStopAtHexStart, wuk::kStopAtNul | wuk::kStopAtHexStart};
constexpr uint32_t kExamined = 1u << 23;
constexpr size_t kChunk = 4096;

std::string describe(const char *what, const std::vector<unsigned char> &in, size_t k, uint16_t unit) {
    uint32_t value;
    std::memcpy(&value, &in[4 * k], 4);
    char buf[96];
    std::snprintf(buf, sizeof buf, "value 0x%08X: %s U+%04X", value, what, unit);
    return buf;
}

// Runs the kernel with the stops given over a chunk, restarting behind each
// value it hands on; returns the first disagreement, or an empty string.
std::string disagreement(wuk::OrdinaryKernel kernel, unsigned stops, const std::vector<unsigned char> &in,
                         const std::vector<Decoded> &want) {
    std::vector<unsigned char> out(want.size() * 2, 0xCC);
    size_t pos = 0;
    while (pos < want.size()) {
        const size_t done = kernel(&in[4 * pos], &out[2 * pos], want.size() - pos, stops);
        for (size_t k = pos; k < pos + done; ++k) {
            const uint16_t got = static_cast<uint16_t>(out[2 * k] | out[2 * k + 1] << 8);
            const Expect e = expected(want[k], stops);
            if (e == Expect::kHandedOn) return describe("to be handed on, converted to", in, k, got);
            if (got != want[k].unit) return describe("converted to the wrong unit, not", in, k, want[k].unit);
        }
        pos += done;
        if (pos == want.size()) break;
        if (expected(want[pos], stops) == Expect::kUnit) return describe("handed on, not converted to", in, pos, want[pos].unit);
        ++pos;
    }
    return "";
}

class KernelDecoder : public EveryVariant<wuk::kOrdinaryKernels> {};

TEST_P(KernelDecoder, EqualsTheSharedDecoderOnEveryExaminedValue) {
    const wuk::OrdinaryKernel convert = variant().fn;
    std::vector<unsigned char> in(kChunk * 4);
    std::vector<Decoded> want(kChunk);
    for (size_t p = 0; p < std::size(kUnexaminedPatterns); ++p) {
        const uint32_t unexamined = kUnexaminedPatterns[p];
        const size_t modes = p < kPatternsWithStops ? std::size(kModes) : 1;
        std::string first_fault[std::size(kModes)];
        for (uint32_t first = 0; first < kExamined; first += kChunk) {
            for (size_t k = 0; k < kChunk; ++k) {
                const uint32_t value = examined_value(first + static_cast<uint32_t>(k), unexamined);
                std::memcpy(&in[4 * k], &value, 4);  // little-endian hosts only
                want[k] = decoded(value);
            }
            for (size_t i = 0; i < modes; ++i)
                if (first_fault[i].empty()) first_fault[i] = disagreement(convert, kModes[i], in, want);
        }
        for (size_t i = 0; i < modes; ++i)
            EXPECT_EQ(first_fault[i], "") << "stops " << kModes[i] << ", unexamined bits 0x" << std::hex << unexamined;
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, KernelDecoder, KernelDecoder::all(), KernelDecoder::param_name);

}  // namespace
