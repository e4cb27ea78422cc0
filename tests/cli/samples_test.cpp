// The samples under examples/ through the real binary: each input with its
// options gives the committed expected output, exit status and count.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cli/byte_strings.h"
#include "tests/cli/icvconv_paths.h"
#include "tests/cli/process_runner.h"

namespace {

// Runs the converter once for each row of a table and checks the result against a committed file.
// A row gives the options, the input and expected file names, the exit status and the count of
// irreversible conversions. The test body adds --stats and the input path to the row's options,
// runs the program in a fresh scratch directory, then compares standard output with the expected
// file and looks for the count in standard error.
struct Sample {
    const char *name;
    std::vector<std::string> args;
    const char *input;
    const char *expected;
    int status = 0;
    int non_identical = 0;
};

// Omitted trailing fields mean exit status 0 and count 0. Rows may share an expected file:
// UnmappedSkip names the one of UnmappedDiscard, so both options must give the same bytes.
const std::vector<Sample> kSamples = {
    {"KanaKanji", {}, "kana_kanji.eucjp", "kana_kanji.utf16le"},
    {"HalfwidthKatakana", {}, "halfwidth_katakana.eucjp", "halfwidth_katakana.utf16le"},
    {"JisX0212", {}, "jisx0212.eucjp", "jisx0212.utf16le"},
    {"VendorRows", {}, "vendor_rows.eucjp", "vendor_rows.utf16le"},
    {"UserDefined", {}, "user_defined.eucjp", "user_defined.utf16le"},
    {"Unmapped", {}, "unmapped.eucjp", "unmapped.utf16le", 0, 1},
    {"UnmappedHex", {"--non-identical=hex"}, "unmapped.eucjp", "unmapped.hex.utf16le", 0, 1},
    {"UnmappedDiscard", {"--non-identical=discard"}, "unmapped.eucjp", "unmapped.discard.utf16le", 0, 1},
    {"UnmappedSkip", {"--non-identical=skip"}, "unmapped.eucjp", "unmapped.discard.utf16le", 0, 1},
    {"IllegalError", {"--input=wchar"}, "illegal.wchar", "illegal.error.utf16le", 1},
    {"IllegalDiscard", {"--input=wchar", "--illegal=discard"}, "illegal.wchar", "illegal.discard.utf16le"},
    {"IllegalHex", {"--input=wchar", "--illegal=hex"}, "illegal.wchar", "illegal.hex.utf16le"},
    // Each replacement U+FFFD counts as a character without an identical one.
    {"IllegalReplace", {"--input=wchar", "--illegal=replace"}, "illegal.wchar", "illegal.replace.utf16le", 0, 4},
    {"Restore", {"--input=wchar", "--restore=illegal"}, "restore.wchar", "restore.utf16le"},
    // The one-shot entry point gives the same bytes.
    {"KanaKanjiString", {"--string"}, "kana_kanji.eucjp", "kana_kanji.utf16le"},
    {"VendorRowsString", {"--string"}, "vendor_rows.eucjp", "vendor_rows.utf16le"},
    {"UnmappedString", {"--string"}, "unmapped.eucjp", "unmapped.utf16le", 0, 1},
    {"IllegalReplaceString", {"--string", "--input=wchar", "--illegal=replace"}, "illegal.wchar",
     "illegal.replace.utf16le", 0, 4},
};

// Shown by name in test listings and failures.
void PrintTo(const Sample &c, std::ostream *os) { *os << c.name; }

class Samples : public testing::TestWithParam<Sample> {};

TEST_P(Samples, ConvertToTheirExpectedOutput) {
    const Sample &s = GetParam();
    ScratchDir scratch;
    std::vector<std::string> args = s.args;
    args.push_back("--stats");
    args.push_back(kExamplesDir + "/" + s.input);
    const ProcessResult r = run_process(icvconv_spec(scratch, args));

    const std::string expected = read_file(kExamplesDir + "/" + s.expected);
    // read_file gives an empty string for a missing file, so this stops the test before an empty
    // output could match it.
    ASSERT_FALSE(expected.empty()) << s.expected;
    // If the spawn failed, the status is -1 and r.err holds the reason.
    EXPECT_EQ(r.exit_status, s.status) << r.err;
    EXPECT_EQ(dump(r.out), dump(expected));
    // The newline closes the number: a count of 1 is not found in a line ending in 14.
    const std::string count = "irreversible conversions (unmapped characters and replacements): " + std::to_string(s.non_identical) + "\n";
    EXPECT_NE(r.err.find(count), std::string::npos) << r.err;
}

// The row's name becomes the last part of the test's name, as in
// Examples/Samples.ConvertToTheirExpectedOutput/KanaKanji, so names must be unique and use only
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Examples, Samples, testing::ValuesIn(kSamples),
                         [](const testing::TestParamInfo<Sample> &info) { return info.param.name; });

}  // namespace
