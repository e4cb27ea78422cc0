// The fast run of a module from UTF-16LE held to its plain per-character
// loop: every BMP value at every position around the 16-unit blocks, and
// random mixed input under random flags at every output room, through each
// kernel; the result, errno, both cursors, every byte of the output buffer
// (stray bytes beyond the output pointer included) and the count must be
// the plain loop's. Built once per target (WUK_TEXT_TARGET: EUC-JP text,
// else process code), with the module's objects linked in.
// ctest-labels: cpu_paths
#include <gtest/gtest.h>

#include <cerrno>
#include <random>
#include <string>
#include <vector>

#include "from_unicode/entry_points.h"
#include "from_unicode/run_kernels.h"
#include "tests/support/every_variant.h"
#include "tests/support/test_support.h"
#include "tests/support/variant_choice.h"
#include "wuk-iconv/wuk_iconv.h"

#if WUK_TEXT_TARGET
#include "to_eucjp/text_target.h"
using Target = wuk::EucjpText;
#else
#include "to_wchar/process_code_target.h"
using Target = wuk::EucjpProcessCode;
#endif

namespace {

struct Observed {
    size_t result;
    int error;
    size_t consumed;
    size_t written;
    Bytes buffer;
    int32_t count;

    bool operator==(const Observed &) const = default;
};

std::string describe(const Observed &o) {
    return "result " + std::to_string(static_cast<long long>(o.result)) + " errno " + std::to_string(o.error) +
           " consumed " + std::to_string(o.consumed) + " written " + std::to_string(o.written) + " count " +
           std::to_string(o.count) + " buffer " + hex(o.buffer);
}

// A descriptor as the module's open makes it, then the test's settings.
struct Settings {
    int flags;
    bool string_mode;
    int32_t count;
};

icv_state opened(const Settings &s) {
    icv_state *cd = _icv_open_attr(s.flags, nullptr);
    icv_state copy = *cd;
    _icv_close(cd);
    copy.string_mode = s.string_mode ? 1 : 0;
    copy.non_identical_count = s.count;
    return copy;
}

// kernel nullptr: the plain loop. Fills seen, reusing its buffer.
void run(wuk::RunKernel kernel, const icv_state &start, const Bytes &input, size_t room, Observed &seen) {
    icv_state cd = start;
    seen.buffer.assign(room, 0xCC);
    char *in = const_cast<char *>(reinterpret_cast<const char *>(input.data()));
    size_t inleft = input.size();
    char *o = reinterpret_cast<char *>(seen.buffer.data());
    size_t outleft = room;
    errno = 0;
    seen.result = kernel == nullptr ? iconv_per_character(&cd, &in, &inleft, &o, &outleft)
                                    : iconv_with_run_kernel(kernel, &cd, &in, &inleft, &o, &outleft);
    seen.error = errno;
    seen.consumed = input.size() - inleft;
    seen.written = room - outleft;
    seen.count = cd.non_identical_count;
}

void put_unit(Bytes &b, uint16_t u) {
    b.push_back(static_cast<uint8_t>(u));
    b.push_back(static_cast<uint8_t>(u >> 8));
}

class FastRun : public EveryVariant<wuk::kRunKernels<Target>> {};

// Each value v at each position of a block of 16 and at its edges, before
// a second block and in the scalar tail of 34 units of filler: ASCII under
// no flag (the blocks run; a value without a cell stops the call), and a
// kanji under the flags that stop the run at letters and NUL and write
// forms (the blocks run only from an ASCII value).
TEST_P(FastRun, EveryBmpValueAtEveryPositionMatchesThePlainLoop) {
    const wuk::RunKernel kernel = variant().fn;
    constexpr size_t kUnits = 34;
    constexpr size_t kRoom = kUnits * Target::kMaxBytes + 16;
    const size_t positions[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 31, 33};
    struct Case {
        uint16_t filler;
        Settings settings;
    };
    const Case cases[] = {
        {'a', {0, false, 0}},
        {0x4E00, {FLAG_REPLACE_INVALID | FLAG_NON_IDENTICAL_REPLACE_HEX | FLAG_ILLEGAL_RESTORE_HEX, true, 3}},
    };
    Observed plain{}, fast{};
    for (const Case &c : cases) {
        const icv_state start = opened(c.settings);
        Bytes input;
        for (size_t i = 0; i < kUnits; ++i) put_unit(input, c.filler);
        for (uint32_t v = 0; v <= 0xFFFF; ++v)
            for (size_t at : positions) {
                input[2 * at] = static_cast<uint8_t>(v);
                input[2 * at + 1] = static_cast<uint8_t>(v >> 8);
                run(nullptr, start, input, kRoom, plain);
                run(kernel, start, input, kRoom, fast);
                input[2 * at] = static_cast<uint8_t>(c.filler);
                input[2 * at + 1] = static_cast<uint8_t>(c.filler >> 8);
                if (fast == plain) continue;
                FAIL() << "U+" << std::hex << v << std::dec << " at unit " << at << ", filler U+" << std::hex
                       << c.filler << std::dec << ", flags " << c.settings.flags << "\n  plain " << describe(plain)
                       << "\n  fast  " << describe(fast);
            }
    }
}

// Random mixed input: ASCII runs of any length, letters and whole form
// texts, NUL, kanji, kana, 8-bit values, unmapped characters, pairs and
// lone surrogates, now and then an odd last byte; random flags and string
// mode; every output room from none to ample.
TEST_P(FastRun, RandomMixedInputAtEveryRoomMatchesThePlainLoop) {
    const wuk::RunKernel kernel = variant().fn;
    std::mt19937 rng(11);
    auto pick = [&](uint32_t lo, uint32_t hi) { return std::uniform_int_distribution<uint32_t>(lo, hi)(rng); };
    const int flag_bits[] = {FLAG_KEEP_NUL, FLAG_REPLACE_INVALID, FLAG_ILLEGAL_DISCARD, FLAG_ILLEGAL_REPLACE_HEX,
                             FLAG_ILLEGAL_RESTORE_HEX, FLAG_NON_IDENTICAL_DISCARD, FLAG_NON_IDENTICAL_REPLACE_HEX,
                             FLAG_NON_IDENTICAL_RESTORE_HEX, FLAG_NON_IDENTICAL_TRANSLITERATE};
    for (int round = 0; round < 600; ++round) {
        Bytes input;
        const uint32_t pieces = pick(0, 12);
        for (uint32_t i = 0; i < pieces; ++i) {
            switch (pick(0, 11)) {
            case 0: case 1: {  // an ASCII run, across block edges
                const uint32_t n = pick(1, 40);
                for (uint32_t k = 0; k < n; ++k) put_unit(input, static_cast<uint16_t>(pick(0x20, 0x7E)));
                break;
            }
            case 2: put_unit(input, pick(0, 1) ? 'I' : 'N'); break;
            case 3:  // a form text, either prefix
                for (char ch : std::string(pick(0, 1) ? "IL--" : "NI--") + (pick(0, 1) ? "4E" : "C3"))
                    put_unit(input, static_cast<uint16_t>(ch));
                break;
            case 4: put_unit(input, 0); break;
            case 5: {  // kanji and kana
                const uint32_t n = pick(1, 20);
                for (uint32_t k = 0; k < n; ++k)
                    put_unit(input, static_cast<uint16_t>(pick(0, 2) == 0 ? pick(0x3041, 0x30FF) : pick(0x4E00, 0x9FA5)));
                break;
            }
            case 6: put_unit(input, static_cast<uint16_t>(pick(0xFF61, 0xFF9F))); break;
            case 7: put_unit(input, static_cast<uint16_t>(pick(0x80, 0xFF))); break;
            case 8: put_unit(input, static_cast<uint16_t>(pick(0x100, 0x2FFF))); break;  // mostly unmapped
            case 9: put_unit(input, static_cast<uint16_t>(pick(0xD800, 0xDBFF)));
                    put_unit(input, static_cast<uint16_t>(pick(0xDC00, 0xDFFF))); break;
            case 10: put_unit(input, static_cast<uint16_t>(pick(0xD800, 0xDFFF))); break;
            default: put_unit(input, static_cast<uint16_t>(pick(0, 0xFFFF))); break;
            }
        }
        if (pick(0, 5) == 0) input.push_back(static_cast<uint8_t>(pick(0, 255)));
        Settings s{0, pick(0, 2) == 0, static_cast<int32_t>(pick(0, 4))};
        for (int b : flag_bits)
            if (pick(0, 3) == 0) s.flags |= b;
        const icv_state start = opened(s);
        const size_t ample = input.size() / 2 * 24 + 8;  // a hex form of each byte
        Observed plain{}, fast{};
        for (size_t room = 0; room <= ample; ++room) {
            run(nullptr, start, input, room, plain);
            run(kernel, start, input, room, fast);
            if (fast == plain) continue;
            FAIL() << "round " << round << " flags " << s.flags << " string mode " << s.string_mode << " room "
                   << room << " input " << hex(input) << "\n  plain " << describe(plain) << "\n  fast  "
                   << describe(fast);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, FastRun, FastRun::all(), FastRun::param_name);

TEST(RunKernelChoice, FollowsTheFeatureBits) {
    const ChoiceCase cases[] = {
        {"nothing", {false, false, false, false, false, false}, "scalar"},
        {"no SSE2 (Pentium III)", {false, false, false, false, true, false}, "scalar"},
        {"SSE2 (Core Duo)", {true, false, false, false, false, false}, "sse2"},
        {"SSSE3 without SSE2", {false, false, false, false, false, true}, "scalar"},
        {"SSE2 and SSSE3 (Core 2)", {true, false, false, false, false, true}, "ssse3"},
        {"AVX2 without SSSE3", {true, true, true, true, true, false}, "sse2"},
        {"AVX2 and SSSE3", {true, true, true, true, true, true}, "ssse3"},
    };
    expect_choices<wuk::kRunKernels<Target>>(cases);
}

TEST(RunKernelChoice, ResolverPicksForThisCpu) {
    expect_resolver_pick<wuk::kRunKernels<Target>>(wuk_pick_run_kernel(), "WUK_EXPECT_RUN_KERNEL");
}

}  // namespace
