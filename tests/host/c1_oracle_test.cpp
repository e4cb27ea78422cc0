// Lone bytes in EUC-JP text as glibc's EUC-JP converter reads them: every
// byte 80-FF alone before an ASCII letter is either converted by both, to
// the same UTF-16LE, or refused by both at the same offset. The C1 controls
// 80-8D and 90-9F pass through as U+0080-U+009F; A0 and FF stay invalid.
// ctest-labels: cpu_paths
#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "wuk-iconv/icv_convert.h"
#include "tests/support/loaded_module.h"
#include "tests/support/memory_stream.h"

namespace {

struct Outcome {
    bool converted;
    std::string out;
    uint64_t offset;  // where a refusal stopped
};

Outcome ours(const std::string &text) {
    icv_convert_options o;
    icv_convert_default_options(&o);
    const StreamResult r = convert_in_memory(text, o);
    return {r.report.outcome == ICV_CONVERTED, r.out, r.report.error_offset};
}

TEST(C1Oracle, LoneHighBytesAsGlibcReadsThem) {
    iconv_t cd = iconv_open("UTF-16LE", "EUC-JP");
    if (cd == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "glibc has no EUC-JP converter here";
    int passed = 0;
    for (int b = 0x80; b <= 0xFF; ++b) {
        std::string text = "x";
        text += static_cast<char>(b);
        text += "a";
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char out[64];
        char *in = text.data();
        size_t inleft = text.size();
        char *op = out;
        size_t outleft = sizeof out;
        const size_t r = iconv(cd, &in, &inleft, &op, &outleft);
        const Outcome theirs{r != static_cast<size_t>(-1), std::string(out, op), text.size() - inleft};
        const Outcome mine = ours(text);
        EXPECT_EQ(mine.converted, theirs.converted) << "byte " << b;
        if (theirs.converted) {
            EXPECT_EQ(mine.out, theirs.out) << "byte " << b;
            ++passed;
        } else {
            EXPECT_EQ(mine.offset, theirs.offset) << "byte " << b;
            EXPECT_EQ(mine.out, theirs.out) << "byte " << b;  // the "x" before it
        }
    }
    EXPECT_EQ(passed, 0x9F - 0x80 + 1 - 2);  // all C1 bytes but the two single shifts
    iconv_close(cd);
}

}  // namespace
