// glibc's EUC-JP-MS converter as a peer of the text module, from UTF-16LE:
// every BMP value and a few beyond it, one character a call through each.
// Where the two write different bytes, or only one converts, the character
// must be among the expected differences, and each expected difference must
// still be there.
#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/eucjp_ms_from_unicode.h"
#include "tests/from_unicode/one_character.h"

namespace {

// Bytes as the documents write them: "8F A2 B7"; "" for none.
std::string shown(const std::string &bytes) {
    std::string s;
    char hex[4];
    for (unsigned char b : bytes) {
        std::snprintf(hex, sizeof hex, "%s%02X", s.empty() ? "" : " ", b);
        s += hex;
    }
    return s;
}

// The peer's bytes for one character, "" when it refuses it.
std::string theirs(iconv_t cd, const std::string &in) {
    std::string input = in;
    char *inp = input.data();
    size_t inleft = input.size();
    char out[16];
    char *o = out;
    size_t outleft = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &inp, &inleft, &o, &outleft) == static_cast<size_t>(-1) || inleft != 0) return "";
    return std::string(out, o);
}

std::string described(uint32_t u, const std::string &ours, const std::string &peer) {
    char text[96];
    std::snprintf(text, sizeof text, "U+%04X: module %s, EUC-JP-MS %s", u, ours.empty() ? "refuses" : ours.c_str(),
                  peer.empty() ? "refuses" : peer.c_str());
    return text;
}

TEST(EucJpMsPeer, FromUtf16leOnlyTheExpectedCharactersDiffer) {
    iconv_t peer = iconv_open("EUC-JP-MS", "UTF-16LE");
    if (peer == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "glibc has no EUC-JP-MS converter here";
    const icv_module &m = reverse_module(Target::kText);
    OpenDescriptor cd(m, 0);
    ASSERT_NE(cd.cd, ICV_OPEN_FAILED);

    std::vector<uint32_t> values;
    for (uint32_t u = 0; u <= 0xFFFF; ++u)
        if (u < 0xD800 || u > 0xDFFF) values.push_back(u);
    for (uint32_t u : {0x10000u, 0x20000u, 0x2A6D6u, 0x1F600u, 0x10FFFFu}) values.push_back(u);

    std::vector<std::string> found;
    for (uint32_t u : values) {
        const std::string in = utf16le(u);
        const OneCharacter mine = convert_character(m, cd.cd, in);
        const std::string ours = mine.converted ? shown(mine.out) : "";
        const std::string peer_bytes = shown(theirs(peer, in));
        if (ours != peer_bytes) found.push_back(described(u, ours, peer_bytes));
    }
    iconv_close(peer);

    std::vector<std::string> expected;
    for (const FromUnicodeDifference &d : eucjp_ms_from_unicode_differences())
        expected.push_back(described(d.u, d.ours, d.eucjp_ms));
    std::sort(found.begin(), found.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
}

}  // namespace
