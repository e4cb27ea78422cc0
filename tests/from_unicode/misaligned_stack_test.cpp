// The modules from UTF-16LE called with the stack 4, 8 and 12 bytes off the
// 16-byte boundary (i386): _icv_iconv and _icv_iconvstr realign on the way
// to the fast run's vector kernels, and give the output of an aligned call.
// ctest-labels: cpu_paths
#include <gtest/gtest.h>

#include <string>

#include "tests/from_unicode/reverse_modules.h"
#include "tests/support/skewed_call.h"

namespace {

#if defined(__i386__)
// ASCII runs, then kanji and kana among ASCII, then kanji alone.
Bytes mixed_input() {
    Bytes b;
    for (int i = 0; i < 4096; ++i) {
        // The three kinds for index i: ASCII from 0x20 to 0x7E, one of eight kanji, and kana from
        // 0x3041 to 0x3093.
        const uint16_t kanji[] = {0x4E00, 0x4E8C, 0x4E09, 0x65E5, 0x672C, 0x8A9E, 0x6F22, 0x5B57};
        const uint16_t kinds[] = {static_cast<uint16_t>(0x20 + i % 95), kanji[i % 8],
                                  static_cast<uint16_t>(0x3041 + i % 83)};
        // Parts of 512 units repeat in turn: part 0 is ASCII only, part 1 cycles through all three
        // kinds, and part 2 alternates kanji and kana. Unit 1025 is in part 2 and odd, so it is
        // kana.
        const int part = (i / 512) % 3;
        const uint16_t u = kinds[part == 0 ? 0 : part == 1 ? i % 3 : 1 + i % 2];
        b.push_back(static_cast<uint8_t>(u));
        b.push_back(static_cast<uint8_t>(u >> 8));
    }
    return b;
}

template <typename Convert>
void expect_the_aligned_output(Convert convert) {
    Bytes want;
    // Skew 0 must stay first: its output becomes the reference for the other three, and its own
    // comparison is trivially equal.
    for (unsigned skew : {0u, 4u, 8u, 12u}) {
        SCOPED_TRACE("skew " + std::to_string(skew));
        const Bytes out = convert(skew);
        if (skew == 0) want = out;
        EXPECT_EQ(hex(out), hex(want));
    }
}
#endif

TEST(ReverseMisalignedStack, IconvAndIconvstrGiveTheAlignedOutput) {
#if !defined(__i386__)
    GTEST_SKIP() << "only a 32-bit caller may misalign the stack";
#else
    Bytes input = mixed_input();
    for (Target t : {Target::kText, Target::kProcessCode}) {
        SCOPED_TRACE(target_name(t));
        const icv_module &m = reverse_module(t);
        expect_the_aligned_output([&](unsigned skew) {
            // A new descriptor for each skew, so no state carries over from the call before.
            OpenDescriptor cd(m, 0);
            // Process code takes four bytes for each two-byte unit, so twice the input is exactly
            // enough for it.
            Bytes out(input.size() * 2, 0xCC);
            char *in = reinterpret_cast<char *>(input.data());
            size_t inleft = input.size();
            char *o = reinterpret_cast<char *>(out.data());
            size_t outleft = out.size();
            // Without this check and the next, calls that all stopped at the same place would
            // still compare equal.
            EXPECT_NE(call_skewed(m.iconv, skew, cd.cd, &in, &inleft, &o, &outleft), static_cast<size_t>(-1));
            EXPECT_EQ(inleft, 0u);
            // Cut to the bytes written, so the 0xCC filler is not compared.
            out.resize(out.size() - outleft);
            return out;
        });
        // The same comparison without a descriptor; both lengths go in by pointer and are read
        // back as what is left.
        expect_the_aligned_output([&](unsigned skew) {
            Bytes out(input.size() * 2, 0xCC);
            size_t inlen = input.size();
            size_t outlen = out.size();
            EXPECT_NE(call_skewed(m.iconvstr, skew, reinterpret_cast<char *>(input.data()), &inlen,
                                  reinterpret_cast<char *>(out.data()), &outlen, 0),
                      static_cast<size_t>(-1));
            EXPECT_EQ(inlen, 0u);
            out.resize(out.size() - outlen);
            return out;
        });
    }
#endif
}

}  // namespace
