// Mend: non_identical_count is a signed 32-bit word that a long-lived
// streaming descriptor runs past INT32_MAX. Every path that raises it must
// wrap like the host's 32-bit word; the UTF-16 writer's own count of a
// U+FFFD it writes used to overflow (undefined, caught by UBSan).
#include <gtest/gtest.h>

#include <climits>

#include "tests/support/conversion_driver.h"
#include "tests/support/loaded_module.h"
#include "front/run.h"
#include "tests/support/test_support.h"

namespace {

struct WrapCase {
    const char *name;
    int flags;
    Bytes input;
    Bytes expected;
    int32_t count;  // afterwards, from INT32_MAX
};

const WrapCase kCases[] = {
    {"unmapped cell written as U+FFFD", 0, units({0x300014A1}), {0xFD, 0xFF}, INT32_MIN},
    {"unmapped cell discarded by the policy", FLAG_NON_IDENTICAL_DISCARD, units({0x300014A1}), {}, INT32_MIN},
    {"illegal value replaced per byte", FLAG_REPLACE_INVALID, units({0x30000021}),
     {0xFD, 0xFF, 0xFD, 0xFF, 0xFD, 0xFF, 0xFD, 0xFF}, INT32_MIN + 3},
    {"incomplete tail replaced", FLAG_REPLACE_INVALID, {0x41, 0x00}, {0xFD, 0xFF}, INT32_MIN},
};

TEST(CountWrap, EveryCountingPathWrapsAtInt32Max) {
    for (const WrapCase &c : kCases) {
        SCOPED_TRACE(c.name);
        Descriptor d(c.flags);
        d->non_identical_count = INT32_MAX;
        const Outcome o = convert_whole(loaded_module().iconv, d.cd, c.input);
        EXPECT_EQ(o.error, 0);
        EXPECT_EQ(hex(o.output), hex(c.expected));
        EXPECT_EQ(d->non_identical_count, c.count);
        // The result is the count read as the host's unsigned word.
        EXPECT_EQ(o.result, static_cast<size_t>(static_cast<uint32_t>(c.count)));
    }
}

// Mend: the front end took the descriptor's count as a 32-bit word, so a
// run of more than 2^32 replacements reported the count modulo 2^32 (and
// differed from the sum over several workers). It adds the count up across
// its wraps, looking at it between reads.
TEST(CountWrap, TheFrontEndAddsTheCountAcrossItsWraps) {
    struct Look {
        int32_t count;      // the descriptor's count at this look
        uint64_t expected;  // the run's count after it
    };
    const Look looks[] = {
        {5, 5},
        {INT32_MAX, uint64_t{INT32_MAX}},
        {INT32_MIN, uint64_t{1} << 31},
        {-1, (uint64_t{1} << 32) - 1},
        {0, uint64_t{1} << 32},
        {1000, (uint64_t{1} << 32) + 1000},
        {INT32_MIN + 7, (uint64_t{1} << 32) + (uint64_t{1} << 31) + 7},
        {6, (uint64_t{2} << 32) + 6},
    };
    Descriptor d(0);
    icv_front::Run r;
    r.cd = d.cd;
    for (const Look &look : looks) {
        d->non_identical_count = look.count;
        icv_front::take_count(r);
        EXPECT_EQ(r.irreversible, look.expected) << "count " << look.count;
    }
}

}  // namespace
