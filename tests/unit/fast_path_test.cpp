// Differential test of the conversion loop's fast path: over generated
// inputs, flag words, output rooms and descriptor states, _icv_iconv must
// be indistinguishable from the per-character loop - output bytes,
// including stray bytes beyond the committed pointer, cursors, result,
// errno and the count. It runs with each kernel of the fast run, and with
// the one _icv_iconv picks.
// ctest-labels: cpu_paths
#include <gtest/gtest.h>

#include <cerrno>
#include <random>
#include <vector>

#include "module/iconv_loop.h"
#include "tests/support/every_variant.h"
#include "module/ordinary_kernels.h"
#include "tests/support/test_support.h"
#include "wuk-iconv/wuk_iconv.h"

namespace {

// Half of the sixteen equally likely cases give plain ASCII or a JIS X 0208 value with both fields
// in 0x21 to 0x7E. The others bring edges, NULs, possible form starts and arbitrary words, so
// ordinary stretches keep being broken at varying places.
uint32_t generated_value(std::mt19937 &rng) {
    auto pick = [&](uint32_t lo, uint32_t hi) { return std::uniform_int_distribution<uint32_t>(lo, hi)(rng); };
    // One value in eight draws these bits, 21 to 27 and 30 to 31. They miss bits 28 and 29, which
    // tell the code sets apart, and the low fields, so OR-ing them in keeps the value in its code
    // set.
    const uint32_t ignored = pick(0, 7) == 0 ? (pick(0, 0x7F) << 21 | pick(0, 3) << 30) : 0;
    switch (pick(0, 15)) {
    case 0: case 1: case 2: case 3: return pick(0x01, 0x7F);                       // ASCII
    case 4: case 5: case 6: case 7: return 0x30000000 | pick(0x21, 0x7E) << 7 | pick(0x21, 0x7E);
    case 8: return 0x10000000 | pick(0x1F, 0x7F) | ignored;                        // katakana and edges
    case 9: return 0x20000000 | pick(0x20, 0x7F) << 7 | pick(0x20, 0x7F) | ignored;
    case 10: return pick(0x7E, 0x101) | ignored;                                   // 8-bit edges
    case 11: return pick(0, 1) ? 0 : ignored;                                      // NUL, plain or not
    case 12: return (pick(0, 1) ? 0x49 : 0x4E) | (pick(0, 3) == 0 ? ignored : 0);  // may start a form
    case 13: return pick(0, 0xFFFFFFFF);                                           // anything
    // The row field fills bits 7 to 13, so the last term sets, half the time, the bit just above
    // it.
    case 14: return 0x30000000 | pick(0x21, 0x7E) << 7 | pick(0x21, 0x7E) | ignored | pick(0, 1) << 14;
    // 0x14A1 holds 0x29 in the row field and 0x21 in the cell field: row 9, cell 1.
    default: return 0x300014A1;                                                    // unmapped
    }
}

struct Observed {
    size_t result;
    int error;
    size_t consumed;
    size_t written;
    Bytes buffer;
    int32_t count;
    int32_t bom_written;
};

using Iconv = size_t (*)(icv_state *, char **, size_t *, char **, size_t *);

template <typename Convert>
Observed run(Convert iconv, const icv_state &start, const Bytes &input, size_t room) {
    // Working on a copy leaves start as it was, so both converters begin from the same state.
    icv_state cd = start;
    // The whole room is filled with a known byte and returned, so a stray byte from one converter
    // shows against the 0xCC the other left there.
    Bytes out(room, 0xCC);
    char *in = const_cast<char *>(reinterpret_cast<const char *>(input.data()));
    size_t inleft = input.size();
    char *o = reinterpret_cast<char *>(out.data());
    size_t outleft = room;
    // A successful call need not touch errno, so a value left by an earlier run would otherwise be
    // compared.
    errno = 0;
    const size_t result = iconv(&cd, &in, &inleft, &o, &outleft);
    // A braced list is evaluated left to right, so errno is read before copying the buffer
    // allocates memory, which could change it.
    return Observed{result,
               errno,
               input.size() - inleft,
               room - outleft,
               out,
               cd.non_identical_count,
               cd.bom_written};
}

// rounds of random input through fast_iconv; longer inputs now and then, so that
// the 16-value blocks are reached.
template <typename Convert>
void match_the_per_character_loop(Convert fast_iconv, int rounds) {
    // The fixed seed gives each caller the same sequence, so a failing round can be reached again.
    std::mt19937 rng(7);
    const uint32_t flag_bits[] = {FLAG_KEEP_NUL, FLAG_REPLACE_INVALID, FLAG_ILLEGAL_DISCARD, FLAG_ILLEGAL_REPLACE_HEX,
                                  FLAG_ILLEGAL_RESTORE_HEX, FLAG_NON_IDENTICAL_DISCARD,
                                  FLAG_NON_IDENTICAL_REPLACE_HEX, FLAG_NON_IDENTICAL_RESTORE_HEX,
                                  FLAG_NON_IDENTICAL_TRANSLITERATE};
    for (int round = 0; round < rounds; ++round) {
        Bytes input;
        const int n = std::uniform_int_distribution<int>(0, round % 4 == 3 ? 120 : 40)(rng);
        for (int i = 0; i < n; ++i) {
            if (rng() % 12 == 0) {  // a hex form, IL or NI, sometimes lower-case
                const uint32_t first = rng() % 2 ? 0x49 : 0x4E, second = first == 0x49 ? 0x4C : 0x49;
                const Bytes f = units({first, second, 0x2D, 0x2D, static_cast<uint32_t>(0x30 + rng() % 10), rng() % 3 ? 0x41u : 0x61u});
                input.insert(input.end(), f.begin(), f.end());
                continue;
            }
            const Bytes v = units({generated_value(rng)});
            input.insert(input.end(), v.begin(), v.end());
        }
        // Up to three extra bytes, all of one value, leave an incomplete four-byte value at the
        // end.
        if (rng() % 4 == 0) input.resize(input.size() + rng() % 4, static_cast<uint8_t>(rng()));

        icv_state start{};
        start.bom_written = rng() % 8 == 0 ? 0 : 1;
        start.little_endian = rng() % 8 == 0 ? 0 : 1;
        start.replacement_char = 0xFFFD;
        start.string_mode = rng() % 3 == 0;
        // A count that may start above zero tells adding to it from overwriting it.
        start.non_identical_count = static_cast<int32_t>(rng() % 5);
        for (uint32_t b : flag_bits)
            if (rng() % 4 == 0) start.behavior |= b;
        // Half the rounds get eight output bytes per input byte. The rest draw from 0 to the input
        // size plus 7: a 40-byte input gets 0 to 47, and ten values of two output bytes each need
        // 20, so some calls stop part way.
        const size_t room = rng() % 2 ? input.size() * 8 : rng() % (input.size() + 8);

        SCOPED_TRACE("round " + std::to_string(round) + " flags " + std::to_string(start.behavior) + " room " +
                     std::to_string(room) + " input " + hex(input));
        const Observed fast = run(fast_iconv, start, input, room);
        const Observed slow = run(static_cast<Iconv>(iconv_per_character), start, input, room);
        ASSERT_EQ(fast.result, slow.result);
        ASSERT_EQ(fast.error, slow.error);
        ASSERT_EQ(fast.consumed, slow.consumed);
        ASSERT_EQ(fast.written, slow.written);
        ASSERT_EQ(hex(fast.buffer), hex(slow.buffer));
        ASSERT_EQ(fast.count, slow.count);
        ASSERT_EQ(fast.bom_written, slow.bom_written);
    }
}

TEST(FastPath, MatchesThePerCharacterLoop) { match_the_per_character_loop(static_cast<Iconv>(_icv_iconv), 20000); }

class FastPathKernel : public EveryVariant<wuk::kOrdinaryKernels> {};

TEST_P(FastPathKernel, MatchesThePerCharacterLoop) {
    const wuk::OrdinaryKernel k = variant().fn;
    // The lambda binds the kernel under test, giving the call the five-argument shape that run
    // uses.
    match_the_per_character_loop(
        [k](icv_state *cd, char **in, size_t *inleft, char **out, size_t *outleft) {
            return iconv_with_kernel(k, cd, in, inleft, out, outleft);
        },
        8000);
}

INSTANTIATE_TEST_SUITE_P(Kernels, FastPathKernel, FastPathKernel::all(), FastPathKernel::param_name);

}  // namespace
