// Each exported entry point that can reach the fast run's vector kernels,
// _icv_iconv and _icv_iconvstr, called with the stack 4, 8 and 12 bytes off
// the 16-byte boundary (i386): it realigns on entry, so that neither the
// kernel it reaches nor a sanitizer's stack frames see the skew, and gives
// the output of an aligned call.
// ctest-labels: cpu_paths
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/support/loaded_module.h"
#include "tests/support/skewed_call.h"
#include "tests/support/test_support.h"

namespace {

#if defined(__i386__)
// Plain ASCII, kanji and katakana blocks, then every kind mixed.
Bytes mixed_input() {
    std::vector<uint32_t> values;
    for (int i = 0; i < 4096; ++i) {
        const uint32_t kinds[] = {static_cast<uint32_t>(0x20 + i % 95), 0x30001821u + static_cast<uint32_t>(i % 90),
                                  0x10000031u + static_cast<uint32_t>(i % 40)};
        values.push_back(kinds[(i / 64) % 3 == 0 ? 0 : (i / 64) % 3 == 1 ? i % 3 : (i / 32) % 3]);
    }
    Bytes input(values.size() * 4);
    std::memcpy(input.data(), values.data(), input.size());
    return input;
}

// convert(skew) makes one call with the stack that far off and gives its
// output; every skew must give what the aligned call gives.
template <typename Convert>
void expect_the_aligned_output(Convert convert) {
    Bytes want;
    for (unsigned skew : {0u, 4u, 8u, 12u}) {
        SCOPED_TRACE("skew " + std::to_string(skew));
        const Bytes out = convert(skew);
        if (skew == 0) want = out;
        EXPECT_EQ(hex(out), hex(want));
    }
}
#endif

TEST(MisalignedStack, IconvGivesTheAlignedOutput) {
#if !defined(__i386__)
    GTEST_SKIP() << "only a 32-bit caller may misalign the stack";
#else
    Bytes input = mixed_input();
    for (int flags : {0, static_cast<int>(FLAG_ILLEGAL_RESTORE_HEX)}) {
        SCOPED_TRACE("flags " + std::to_string(flags));
        expect_the_aligned_output([&](unsigned skew) {
            Descriptor cd(flags);
            Bytes out(input.size() / 2, 0xCC);
            char *in = reinterpret_cast<char *>(input.data());
            size_t inleft = input.size();
            char *o = reinterpret_cast<char *>(out.data());
            size_t outleft = out.size();
            EXPECT_EQ(call_skewed(loaded_module().iconv, skew, cd.cd, &in, &inleft, &o, &outleft), 0u);
            EXPECT_EQ(inleft, 0u);
            EXPECT_EQ(outleft, 0u);
            return out;
        });
    }
#endif
}

// The one-shot conversion opens, converts through the kernels and closes
// on the caller's stack; with and without the NUL stop the fast run takes.
TEST(MisalignedStack, IconvstrGivesTheAlignedOutput) {
#if !defined(__i386__)
    GTEST_SKIP() << "only a 32-bit caller may misalign the stack";
#else
    Bytes input = mixed_input();
    for (int flags : {0, static_cast<int>(FLAG_KEEP_NUL)}) {
        SCOPED_TRACE("flags " + std::to_string(flags));
        expect_the_aligned_output([&](unsigned skew) {
            Bytes out(input.size() / 2, 0xCC);
            size_t inlen = input.size();
            size_t outlen = out.size();
            EXPECT_EQ(call_skewed(loaded_module().iconvstr, skew, reinterpret_cast<char *>(input.data()), &inlen,
                                  reinterpret_cast<char *>(out.data()), &outlen, flags),
                      0u);
            EXPECT_EQ(inlen, 0u);
            EXPECT_EQ(outlen, 0u);
            return out;
        });
    }
#endif
}

}  // namespace
