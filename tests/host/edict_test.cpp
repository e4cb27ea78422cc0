// A real EUC-JP text end to end: the edict dictionary, turned into process
// code with the module's own builder, converts to what glibc's EUC-JP-MS
// converter gives for the same bytes, except in the seven cells where the
// module holds the JIS value and EUC-JP-MS the code page 932 form.
// ctest-labels: cpu_paths
#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "wuk-iconv/eucjp_text.h"
#include "tests/support/jis_cells.h"
#include "tests/support/loaded_module.h"

namespace {

// Converts the edict dictionary by two routes and compares them character by character. The text
// is split into EUC-JP characters and built into process code for the module, while glibc converts
// the raw bytes. The comparison goes by index, so both routes must yield one UTF-16 unit per
// character. The test is skipped if the dictionary or glibc's converter is not available, or if
// glibc stops within the text.
constexpr const char *kEdict = "/usr/share/edict/edict";

// An empty result means failure, with the reason in why, which the caller uses as its skip
// message.
std::vector<uint16_t> glibc_convert(const std::vector<unsigned char> &text, std::string &why) {
    iconv_t cd = iconv_open("UTF-16LE", "EUC-JP-MS");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        why = "glibc has no EUC-JP-MS converter here";
        return {};
    }
    // ASCII needs the most units per byte, one for one, so the text's length is enough with 16 to
    // spare.
    std::vector<uint16_t> out(text.size() + 16);
    char *in = const_cast<char *>(reinterpret_cast<const char *>(text.data()));
    size_t inleft = text.size();
    char *o = reinterpret_cast<char *>(out.data());
    size_t outleft = out.size() * 2;
    if (iconv(cd, &in, &inleft, &o, &outleft) == ICV_FAILED) {
        // The message is built before iconv_close, which could change errno.
        why = "glibc stopped at byte " + std::to_string(text.size() - inleft) + ": " + std::strerror(errno);
        out.clear();
    } else {
        // outleft counts bytes: a 100-byte ASCII text starts with 232 and ends with 32, leaving
        // (232 - 32) / 2 = 100 units.
        out.resize((out.size() * 2 - outleft) / 2);
    }
    iconv_close(cd);
    return out;
}

TEST(Edict, ConvertsLikeGlibcEucJpMs) {
    std::ifstream file(kEdict, std::ios::binary);
    if (!file) GTEST_SKIP() << kEdict << " is missing (Debian package edict)";
    const std::vector<unsigned char> text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());

    auto build = fn<decltype(&__get_eucwchar)>("__get_eucwchar");
    std::vector<eucjp_char> chars;
    std::vector<uint32_t> process_code;
    chars.reserve(text.size());
    process_code.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        eucjp_char c;
        const int n = eucjp_next_char(text.data() + at, text.size() - at, &c);
        // A result of 0 or less would keep the loop from advancing, so the test ends here.
        ASSERT_GT(n, 0) << "edict is not EUC-JP at byte " << at;
        chars.push_back(c);
        process_code.push_back(static_cast<uint32_t>(build(c.code_set, c.first, c.second)));
        at += static_cast<size_t>(n);
    }

    std::string why;
    const std::vector<uint16_t> expected = glibc_convert(text, why);
    if (expected.empty()) GTEST_SKIP() << why;
    ASSERT_EQ(expected.size(), chars.size()) << "glibc gave more or fewer units than characters";

    Descriptor d;
    // The room is exact, so the call succeeds only if no character takes more than one unit. The
    // result 0 below also means that no character was counted as non-identical.
    std::vector<uint16_t> ours(chars.size());
    char *in = reinterpret_cast<char *>(process_code.data());
    size_t inleft = process_code.size() * 4;
    char *out = reinterpret_cast<char *>(ours.data());
    size_t outleft = ours.size() * 2;
    ASSERT_EQ(loaded_module().iconv(d.cd, &in, &inleft, &out, &outleft), 0u);
    ASSERT_EQ(inleft, 0u);
    ASSERT_EQ(outleft, 0u);

    size_t differences = 0, jis_cells = 0;
    for (size_t i = 0; i < chars.size(); ++i) {
        const JisCell *j = jis_cell(chars[i].code_set, chars[i].first, chars[i].second);
        // For a listed cell the module's value is expected, and glibc's is checked against the
        // table too, so a change on either side shows up.
        const uint16_t want = j ? j->module_value : expected[i];
        if (j) {
            ++jis_cells;
            EXPECT_EQ(expected[i], j->eucjp_ms_value);
        }
        // Every mismatch is counted, but only the first ten are reported in detail.
        if (ours[i] != want && ++differences <= 10)
            ADD_FAILURE() << "character " << i << " (code set " << chars[i].code_set << ", bytes " << std::hex
                          << int{chars[i].first} << " " << int{chars[i].second} << "): module U+" << ours[i]
                          << ", expected U+" << want;
    }
    EXPECT_EQ(differences, 0u);
    RecordProperty("characters", static_cast<int>(chars.size()));
    RecordProperty("jis_cells", static_cast<int>(jis_cells));
}

}  // namespace
