// Each kernel of the fast run at the edges of its blocks, against the scalar
// kernel: a value that ends the run or sends a block to the scalar loop at
// every position 0-79, input misaligned by 0-3 bytes and ending at an
// inaccessible page, room ending inside a block, and each stop value under
// each stop setting. The kernel must return the scalar count and leave the
// output buffer byte for byte as the scalar one does, beyond the count too.
// ctest-labels: cpu_paths
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/every_variant.h"
#include "module/ordinary_kernels.h"
#include "tests/support/skewed_call.h"
#include "tests/support/test_support.h"

namespace {

constexpr uint32_t kKanji = 0x30001821;      // EUC B0 A1, U+4E9C
constexpr uint32_t kKana = 0x10000031;       // EUC 8E B1, U+FF71
constexpr uint32_t kUnmapped = 0x300014A1;   // row 9: no character
constexpr uint32_t kIllegal = 0x30000000;    // code set 1 with empty fields
constexpr uint32_t kJisX0212 = 0x20001821;   // EUC 8F B0 A1, U+4E02: ordinary, scalar
constexpr uint32_t kEightBit = 0x00000080;   // ordinary, scalar
constexpr uint32_t kWideAscii = 0x00200041;  // 'A' with unexamined bits: ordinary, scalar
constexpr uint32_t kWideNul = 0x80000000;    // NUL with unexamined bits: never ordinary
// Just outside the ranges the vector tests check: a kanji byte A0 or FF
// (illegal) and katakana 8E E0, valid but without a character.
constexpr uint32_t kKanjiFirstA0 = 0x30001021;   // EUC A0 A1
constexpr uint32_t kKanjiFirstFF = 0x30003FA1;   // EUC FF A1
constexpr uint32_t kKanjiSecondA0 = 0x30001820;  // EUC B0 A0
constexpr uint32_t kKanjiSecondFF = 0x3000187F;  // EUC B0 FF
constexpr uint32_t kKanaE0 = 0x10000060;         // EUC 8E E0
// The first and last cells of JIS X 0208 (EUC A1 A1 and FE FE), both with a
// character: no lookup may read before or past the table for them.
constexpr uint32_t kFirstCell = 0x300010A1;
constexpr uint32_t kLastCell = 0x30003F7E;

struct Outcome {
    size_t count;
    Bytes out;
};

// The values as input starting offset bytes into an exact-size heap block
// (sanitizers catch a read past it), with room for room units in a buffer
// with 16 bytes of slack filled with CC.
Outcome run_kernel(wuk::OrdinaryKernel k, const std::vector<uint32_t> &values, size_t room, unsigned stops,
                   size_t offset = 0) {
    std::vector<uint8_t> storage(offset + 4 * values.size());
    std::memcpy(storage.data() + offset, values.data(), 4 * values.size());
    Outcome o{0, Bytes(2 * room + 16, 0xCC)};
    const size_t n = values.size() < room ? values.size() : room;
    o.count = k(storage.data() + offset, o.out.data(), n, stops);
    return o;
}

void expect_as_scalar(wuk::OrdinaryKernel k, const std::vector<uint32_t> &values, size_t room, unsigned stops,
                      size_t offset = 0) {
    const Outcome want = run_kernel(wuk::kernel_scalar, values, room, stops);
    const Outcome got = run_kernel(k, values, room, stops, offset);
    ASSERT_EQ(got.count, want.count);
    ASSERT_EQ(hex(got.out), hex(want.out));
}

std::string trace(const std::vector<uint32_t> &values, size_t room, unsigned stops, size_t offset) {
    return "values " + std::to_string(values.size()) + " room " + std::to_string(room) + " stops " +
           std::to_string(stops) + " offset " + std::to_string(offset);
}

class KernelEdges : public EveryVariant<wuk::kOrdinaryKernels> {};

// Known output, so that the scalar reference is pinned too: a block of each
// kind a vector kernel converts whole.
TEST_P(KernelEdges, ConvertsWholeBlocks) {
    struct Case {
        const char *name;
        uint32_t value;
        const char *unit;
    };
    const Case cases[] = {
        {"ASCII", 0x41, "41 00"},        {"NUL, no stops", 0x00, "00 00"},    {"JIS X 0208", kKanji, "9C 4E"},
        {"katakana", kKana, "71 FF"},    {"JIS X 0212", kJisX0212, "02 4E"},  {"8-bit", kEightBit, "80 00"},
        {"wide ASCII", kWideAscii, "41 00"}, {"first cell", kFirstCell, "00 30"}, {"last cell", kLastCell, "AB E3"},
    };
    for (const Case &c : cases) {
        for (size_t n : {1u, 7u, 8u, 9u, 16u, 17u, 33u}) {
            SCOPED_TRACE(std::string(c.name) + " x " + std::to_string(n));
            const Outcome o = run_kernel(variant().fn, std::vector<uint32_t>(n, c.value), n, 0);
            ASSERT_EQ(o.count, n);
            std::string want;
            for (size_t i = 0; i < n; ++i) want += std::string(i ? " " : "") + c.unit;
            EXPECT_EQ(hex(o.out.data(), 2 * n), want);
            EXPECT_EQ(hex(o.out.data() + 2 * n, 16), hex(Bytes(16, 0xCC)));
        }
    }
}

// A run of one kind, or of the three mixed, with one odd value at each
// position, misaligned by 0-3 bytes: in whole blocks (96 values), and in a
// run that ends in a partial block (45 values: 32 + 13, 16 + 16 + 13).
TEST_P(KernelEdges, OddValueAtEveryPosition) {
    const std::vector<uint32_t> fillers[] = {{0x41}, {kKanji}, {kKana}, {0x41, kKanji, 0x20, kKana, 0x7E}};
    const uint32_t odd[] = {kUnmapped,     kIllegal,      kJisX0212,      kEightBit,      kWideAscii,
                            kWideNul,      0x00,          'I',            'N',            0xFFFFFFFF,
                            kKanjiFirstA0, kKanjiFirstFF, kKanjiSecondA0, kKanjiSecondFF, kKanaE0,
                            kFirstCell,    kLastCell};
    const struct {
        size_t n, positions;
    } runs[] = {{96, 80}, {45, 45}};
    for (const auto &run : runs) {
        for (const std::vector<uint32_t> &filler : fillers) {
            for (uint32_t value : odd) {
                for (size_t at = 0; at < run.positions; ++at) {
                    std::vector<uint32_t> values;
                    for (size_t i = 0; i < run.n; ++i) values.push_back(filler[i % filler.size()]);
                    values[at] = value;
                    for (unsigned stops : {0u, wuk::kStopAtNul | wuk::kStopAtHexStart}) {
                        for (size_t offset = 0; offset < 4; ++offset) {
                            SCOPED_TRACE(trace(values, run.n, stops, offset) + " odd " + std::to_string(value) +
                                         " at " + std::to_string(at));
                            expect_as_scalar(variant().fn, values, run.n, stops, offset);
                        }
                    }
                }
            }
        }
    }
}

// Room, and so n, ending at every place in and around the blocks.
TEST_P(KernelEdges, RoomEndsInsideABlock) {
    std::vector<uint32_t> values;
    for (size_t i = 0; i < 80; ++i) values.push_back(i % 3 == 0 ? kKanji : i % 3 == 1 ? 0x61 : kKana);
    std::vector<uint32_t> ascii(80, 0x61);
    for (size_t room = 0; room <= 80; ++room) {
        SCOPED_TRACE(trace(values, room, 0, 0));
        expect_as_scalar(variant().fn, values, room, 0);
        expect_as_scalar(variant().fn, ascii, room, 0);
        expect_as_scalar(variant().fn, ascii, room, wuk::kStopAtNul | wuk::kStopAtHexStart);
    }
}

// Every stop value under every stop setting, alone, in an ASCII block and
// in a mixed block, at the first, a middle and the last place of a block.
TEST_P(KernelEdges, StopsUnderEachSetting) {
    struct Stop {
        uint32_t value;
        unsigned stops_it;  // the settings under which it ends the run
        bool always;        // never ordinary
    };
    const Stop stops_table[] = {
        {0x00, wuk::kStopAtNul, false}, {'I', wuk::kStopAtHexStart, false}, {'N', wuk::kStopAtHexStart, false},
        {0x00200049, 0, false},         {0x0020004E, 0, false},             {kWideNul, 0, true},
        {'L', 0, false},                {'-', 0, false},
    };
    for (const Stop &s : stops_table) {
        for (unsigned stops = 0; stops < 4; ++stops) {
            for (uint32_t filler : {0x41u, kKanji}) {
                for (size_t at : {0u, 3u, 4u, 7u, 8u, 15u, 16u, 31u}) {
                    std::vector<uint32_t> values(32, filler);
                    values[at] = s.value;
                    SCOPED_TRACE(trace(values, 32, stops, 0) + " stop " + std::to_string(s.value) + " at " +
                                 std::to_string(at));
                    const Outcome o = run_kernel(variant().fn, values, 32, stops);
                    EXPECT_EQ(o.count, s.always || (s.stops_it & stops) != 0 ? at : 32u);
                    expect_as_scalar(variant().fn, values, 32, stops);
                }
            }
        }
    }
}

// The input ends where an inaccessible page begins.
TEST_P(KernelEdges, ReadsNothingPastTheInput) {
    for (size_t n = 0; n <= 70; ++n) {
        for (uint32_t value : {0x41u, kKanji, kKana}) {
            std::vector<uint32_t> values(n, value);
            GuardedBuffer in(4 * n);
            if (n != 0) std::memcpy(in.data(), values.data(), 4 * n);
            Bytes out(2 * n + 16, 0xCC);
            EXPECT_EQ(variant().fn(in.data(), out.data(), n, 0), n);
        }
    }
}

// Called with the stack 4, 8 and 12 bytes off its 16-byte boundary, as a
// 32-bit caller may leave it: the kernel realigns before it spills.
TEST_P(KernelEdges, RunsOnAMisalignedStack) {
#if !defined(__i386__)
    GTEST_SKIP() << "only a 32-bit caller may misalign the stack";
#else
    std::vector<uint32_t> values;
    for (uint32_t i = 0; i < 512; ++i) values.push_back(i % 48 < 16 ? 0x41 + i % 26 : i % 2 ? kKanji + i % 80 : kKana);
    for (unsigned stops : {0u, wuk::kStopAtNul | wuk::kStopAtHexStart}) {
        const Outcome want = run_kernel(wuk::kernel_scalar, values, values.size(), stops);
        for (unsigned skew : {0u, 4u, 8u, 12u}) {
            SCOPED_TRACE("skew " + std::to_string(skew) + " stops " + std::to_string(stops));
            Bytes out(want.out.size(), 0xCC);
            const size_t count = call_skewed(variant().fn, skew, reinterpret_cast<const unsigned char *>(values.data()),
                                             out.data(), values.size(), stops);
            EXPECT_EQ(count, want.count);
            EXPECT_EQ(hex(out), hex(want.out));
        }
    }
#endif
}

INSTANTIATE_TEST_SUITE_P(Kernels, KernelEdges, KernelEdges::all(), KernelEdges::param_name);

}  // namespace
