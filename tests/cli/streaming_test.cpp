// The streaming driver with small buffers, so that read, conversion-call
// and output boundaries fall everywhere: the bytes must be those of one
// module call over the whole input, the failure offsets the same, and the
// count exact whenever the output buffer keeps the default proportion.
// ctest-labels: cpu_paths
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/cli/byte_strings.h"
#include "wuk-iconv/eucjp_text.h"
#include "wuk-iconv/icv_convert.h"
#include "tests/support/loaded_module.h"
#include "tests/support/memory_stream.h"
#include "eucjp/call_rules.h"
#include "front/module_calls.h"

namespace {

enum class InputForm { eucjp, wchar };

namespace Outcome {
constexpr int converted = ICV_CONVERTED;
constexpr int conversion_error = ICV_CONVERSION_ERROR;
constexpr int write_error = ICV_WRITE_ERROR;
constexpr int resource_error = ICV_RESOURCE_ERROR;
}  // namespace Outcome

struct BufferSizes {
    size_t read = 0;
    size_t units = 0;
    size_t output = 0;
    size_t string_limit = 0;
};

using RunResult = StreamResult;

RunResult run(const std::string &input, InputForm form, uint32_t flags, BufferSizes sizes, size_t read_piece,
        bool string_mode = false) {
    icv_convert_options options;
    icv_convert_default_options(&options);
    options.input = form == InputForm::wchar ? ICV_CONVERT_WCHAR : ICV_CONVERT_EUCJP;
    options.flags = flags;
    options.string_mode = string_mode;
    options.read_size = sizes.read;
    options.unit_size = sizes.units;
    options.output_size = sizes.output;
    options.string_limit = sizes.string_limit;
    return convert_in_memory(input, options, read_piece);
}

// The module's own answer: one call over all of the input, room to spare.
struct Reference {
    std::string out;
    size_t result;
    int error;
    size_t consumed;
};

Reference one_call(const std::string &process_code, uint32_t flags) {
    Descriptor cd(static_cast<int>(flags));
    std::string in = process_code;
    std::vector<char> out(12 * in.size() + 64);
    char *ip = in.data();
    size_t inleft = in.size();
    char *op = out.data();
    size_t outleft = out.size();
    const size_t r = loaded_module().iconv(cd.cd, &ip, &inleft, &op, &outleft);
    const int error = errno;
    return {std::string(out.data(), op), r, error, in.size() - inleft};
}

// EUC-JP text to process code, the way a host does it.
std::string process_code_of(const std::string &text) {
    auto get = fn<wchar_t (*)(int, uint8_t, uint8_t)>("__get_eucwchar");
    std::string pcode;
    size_t pos = 0;
    while (pos < text.size()) {
        eucjp_char ch;
        const int n = eucjp_next_char(reinterpret_cast<const unsigned char *>(text.data()) + pos, text.size() - pos, &ch);
        EXPECT_GT(n, 0) << "the reference text must be valid";
        if (n <= 0) break;
        pcode += pc({static_cast<uint32_t>(get(ch.code_set, ch.first, ch.second))});
        pos += static_cast<size_t>(n);
    }
    return pcode;
}

// Buffer shapes: (units, output), and read pieces. The first shapes keep
// output = 12 x units, in which no call overflows the output.
struct Shape {
    size_t units;
    size_t output;
    bool proportional;
};
const Shape kShapes[] = {{32, 384, true}, {36, 432, true}, {64, 768, true}, {32, 48, false}, {40, 50, false}, {64, 100, false}};
const size_t kPieces[] = {1, 2, 3, 5, 7, 64};

void expect_invariant(const std::string &input, InputForm form, uint32_t flags, const Reference &ref,
                      const char *what) {
    for (const Shape &shape : kShapes)
        for (size_t piece : kPieces) {
            BufferSizes sizes;
            sizes.units = shape.units;
            sizes.output = shape.output;
            sizes.read = piece + 1;
            const RunResult r = run(input, form, flags, sizes, piece);
            SCOPED_TRACE(std::string(what) + ": units " + std::to_string(shape.units) + ", output " +
                         std::to_string(shape.output) + ", reads of " + std::to_string(piece));
            ASSERT_EQ(dump(r.out), dump(ref.out));
            if (ref.result == static_cast<size_t>(-1)) {
                EXPECT_EQ(r.report.outcome, Outcome::conversion_error);
                EXPECT_EQ(r.report.error_offset, ref.consumed);
            } else {
                EXPECT_EQ(r.report.outcome, Outcome::converted) << r.report.error;
                if (shape.proportional) {
                    EXPECT_EQ(r.report.irreversible, ref.result);
                }
            }
        }
}

struct ProcessCodeCase {
    const char *name;
    std::string input;
    uint32_t flags;
};

const uint32_t kIllegal = 0x40000080;
const uint32_t kUnmapped = 0x300014A1;  // EUC A9 A1
const std::string kMixed = pc({0x41, 0x30002422, kUnmapped, 0x10000036, kIllegal, 0x20003021, 0x42, kUnmapped, 0x43});

const std::vector<ProcessCodeCase> kProcessCodeCases = {
    {"illegal hex, non-identical hex", kMixed, FLAG_ILLEGAL_REPLACE_HEX | FLAG_NON_IDENTICAL_REPLACE_HEX},
    {"illegal replace, non-identical kept", kMixed, FLAG_REPLACE_INVALID},
    {"illegal discard, non-identical skipped", kMixed, FLAG_ILLEGAL_DISCARD | FLAG_NON_IDENTICAL_TRANSLITERATE},
    {"illegal replace under non-identical hex", kMixed, FLAG_REPLACE_INVALID | FLAG_NON_IDENTICAL_REPLACE_HEX},
    {"stops at the illegal value", kMixed, 0},
    {"incomplete tail replaced", kMixed + "\x44\x00", FLAG_REPLACE_INVALID | FLAG_ILLEGAL_DISCARD},
    {"hex forms restored across every boundary", pc_text("aIL--41bNI--FEcIIL--7EdNNI--0AeIL--4xIL--") +
                                                     pc_text("IL--30"), FLAG_ILLEGAL_RESTORE_HEX},
    {"forms that are no forms", pc_text("IL--4gIL-NI-IL--a1IL--G0NI--") + pc({kIllegal}) + pc_text("IL--42"),
     FLAG_NON_IDENTICAL_RESTORE_HEX | FLAG_ILLEGAL_DISCARD},
};

TEST(Streaming, ProcessCodeGivesTheBytesOfOneCall) {
    for (const ProcessCodeCase &c : kProcessCodeCases) {
        const Reference ref = one_call(c.input, c.flags);
        expect_invariant(c.input, InputForm::wchar, c.flags, ref, c.name);
    }
}

TEST(Streaming, IncompleteTailIsOnlyAtTheTrueEnd) {
    // Without a replacement the tail is the failure, wherever reads end.
    const std::string input = pc({0x41, 0x42}) + "\x43";
    for (size_t piece : kPieces) {
        const RunResult r = run(input, InputForm::wchar, 0, {.read = piece, .units = 32, .output = 384}, piece);
        EXPECT_EQ(dump(r.out), dump(ascii16("AB")));
        EXPECT_EQ(r.report.outcome, Outcome::conversion_error);
        EXPECT_EQ(r.report.error_offset, 8u);
        EXPECT_EQ(std::string(r.report.error), "incomplete process-code value 43 (1 of 4 bytes) at end of input");
    }
}

TEST(Streaming, EucjpTextGivesTheBytesOfOneCall) {
    // One-, two- and three-byte characters, so that reads cut each kind.
    const std::string text = "a\xA4\xA2\x8E\xB6\x8F\xB0\xA1z\xC6\xFC\xA9\xA1\x8F\xF4\xAE\x8E\xC0" "b\xF5\xA1IL--41";
    const uint32_t flag_sets[] = {0, FLAG_NON_IDENTICAL_REPLACE_HEX, FLAG_ILLEGAL_RESTORE_HEX};
    for (uint32_t flags : flag_sets) {
        Reference ref = one_call(process_code_of(text), flags);
        if (flags & FLAG_NON_IDENTICAL_REPLACE_HEX) {
            // Its one unmapped cell, A9 A1: the forms spell the text's bytes,
            // where the module given the value spells the value's.
            const std::string value_forms =
                hex16("NI", 0xA1) + hex16("NI", 0x14) + hex16("NI", 0x00) + hex16("NI", 0x30);
            const size_t at = ref.out.find(value_forms);
            ASSERT_NE(at, std::string::npos);
            ref.out.replace(at, value_forms.size(), hex16("NI", 0xA9) + hex16("NI", 0xA1));
            // The form text it ends in: its letter is written as the
            // letter's form, so that restoring gives the text back.
            const size_t text_at = ref.out.rfind(ascii16("IL--41"));
            ASSERT_NE(text_at, std::string::npos);
            ref.out.replace(text_at, 2, hex16("NI", 'I'));
        }
        expect_invariant(text, InputForm::eucjp, flags, {ref.out, ref.result, 0, 0}, "EUC-JP text");
    }
}

// The forms of a text's unmapped cells spell its bytes, a cell of each code
// set that has them, at every buffer shape and read; and the forms of
// unmapped cells among mapped ones and hex forms being restored.
TEST(Streaming, TextFormsSpellTheTextBytes) {
    struct Case {
        std::string text;
        uint32_t flags;
        std::string out;
        size_t irreversible;
    };
    const uint32_t hex = FLAG_NON_IDENTICAL_REPLACE_HEX;
    const Case cases[] = {
        {"a\xA9\xA1" "b", hex, ascii16("a") + hex16("NI", 0xA9) + hex16("NI", 0xA1) + ascii16("b"), 1},
        {"\x8E\xE0", hex, hex16("NI", 0x8E) + hex16("NI", 0xE0), 1},
        {"\x8F\xA1\xA1z", hex, hex16("NI", 0x8F) + hex16("NI", 0xA1) + hex16("NI", 0xA1) + ascii16("z"), 1},
        {"\xA9\xA1\xA9\xA2\xA4\xA2", hex,
         hex16("NI", 0xA9) + hex16("NI", 0xA1) + hex16("NI", 0xA9) + hex16("NI", 0xA2) + utf16({0x3042}), 2},
        {"\xA9\xA1" "IL--41" "\x8E\xE0", hex | FLAG_ILLEGAL_RESTORE_HEX,
         hex16("NI", 0xA9) + hex16("NI", 0xA1) + "\x41" + hex16("NI", 0x8E) + hex16("NI", 0xE0), 2},
        // The letter of a whole form text of either prefix as its form,
        // uncounted; a form text cut by the end, or none, plain.
        {"IL--41xNI--FF", hex, hex16("NI", 'I') + ascii16("L--41x") + hex16("NI", 'N') + ascii16("I--FF"), 0},
        {"IIL--4A" "\xA9\xA1", FLAG_ILLEGAL_REPLACE_HEX,
         ascii16("I") + hex16("NI", 'I') + ascii16("L--4A") + utf16({0xFFFD}), 1},
        {"IL--4aNL--41IL--4", hex, ascii16("IL--4aNL--41IL--4"), 0},
        {"\xA9\xA1", hex | FLAG_NON_IDENTICAL_DISCARD, "", 1},
        {"\xA9\xA1", 0, utf16({0xFFFD}), 1},
    };
    for (const Case &c : cases) {
        const Reference ref{c.out, c.irreversible, 0, 0};
        expect_invariant(c.text, InputForm::eucjp, c.flags, ref, "text forms");
    }
}

TEST(Streaming, InvalidEucjpIsLocatedWhereverReadsEnd) {
    const std::string text = "ab\xA4\xA2\xA4\x41\xA4\xA2";  // A4 41: byte 4
    for (size_t piece : kPieces) {
        const RunResult r = run(text, InputForm::eucjp, 0, {.read = piece, .units = 32, .output = 384}, piece);
        EXPECT_EQ(dump(r.out), dump(utf16({0x61, 0x62, 0x3042})));
        EXPECT_EQ(r.report.outcome, Outcome::conversion_error);
        EXPECT_EQ(r.report.error_offset, 4u);
        EXPECT_EQ(std::string(r.report.error), "invalid EUC-JP sequence A4 41");
    }
}

TEST(Streaming, InvalidEucjpUnderPoliciesWhereverReadsEnd) {
    const std::string text = "a\x8F\xA1\x21\xA4\xA2\xFF\x8F";  // ends in a cut character
    struct Expect {
        uint32_t flags;
        std::string out;
    };
    const Expect expects[] = {
        {FLAG_ILLEGAL_REPLACE_HEX | FLAG_REPLACE_INVALID,
         ascii16("a") + hex16("IL", 0x8F) + hex16("IL", 0xA1) + ascii16("!") + utf16({0x3042}) + hex16("IL", 0xFF) +
             utf16({0xFFFD})},
        {FLAG_REPLACE_INVALID, utf16({0x61, 0xFFFD, 0xFFFD, 0x21, 0x3042, 0xFFFD, 0xFFFD})},
        {FLAG_ILLEGAL_DISCARD | FLAG_REPLACE_INVALID, utf16({0x61, 0x21, 0x3042, 0xFFFD})},
    };
    for (const Expect &e : expects)
        for (size_t piece : kPieces) {
            const RunResult r = run(text, InputForm::eucjp, e.flags, {.read = piece, .units = 32, .output = 48}, piece);
            EXPECT_EQ(r.report.outcome, Outcome::converted) << r.report.error;
            EXPECT_EQ(dump(r.out), dump(e.out)) << "flags " << e.flags << ", reads of " << piece;
        }
}

TEST(Streaming, StringModeBeyondItsLimitIsRefused) {
    const BufferSizes sizes{.read = 5, .units = 32, .output = 384, .string_limit = 16};
    const RunResult fits = run(pc_text("abcd"), InputForm::wchar, 0, sizes, 5, true);
    EXPECT_EQ(fits.report.outcome, Outcome::converted);
    EXPECT_EQ(dump(fits.out), dump(ascii16("abcd")));
    const RunResult too_long = run(pc_text("abcde"), InputForm::wchar, 0, sizes, 5, true);
    EXPECT_EQ(too_long.report.outcome, Outcome::resource_error);
    EXPECT_EQ(too_long.out, "");
    const RunResult text = run("abcde", InputForm::eucjp, 0, sizes, 5, true);
    EXPECT_EQ(text.report.outcome, Outcome::resource_error);
}

// String mode holds the whole input in a buffer that grows as it fills:
// reads far larger than what it holds at first (64 Ki values), in both
// input forms, must give what streaming gives.
TEST(Streaming, StringModeWithLargeReads) {
    std::string text;
    for (int i = 0; text.size() < (1u << 20); ++i) {
        text += "The quick fox \xC6\xFC\xCB\xDC\xB8\xEC \x8E\xB6\x8E\xC5 ";
        text += static_cast<char>('a' + i % 26);
    }
    const std::string process_code = process_code_of(text);
    ASSERT_GT(process_code.size() / 4, 64u * 1024);
    struct Case {
        InputForm form;
        const std::string &input;
        size_t read;
    };
    const Case cases[] = {
        {InputForm::eucjp, text, 128 * 1024 + 1}, {InputForm::eucjp, text, 300 * 1024},
        {InputForm::eucjp, text, 2u << 20},       {InputForm::wchar, process_code, 128 * 1024 + 4},
        {InputForm::wchar, process_code, 1u << 20}, {InputForm::wchar, process_code, 8u << 20},
    };
    const std::string expected = run(text, InputForm::eucjp, 0, {}, SIZE_MAX).out;
    for (const Case &c : cases) {
        SCOPED_TRACE("reads of " + std::to_string(c.read));
        const RunResult r = run(c.input, c.form, 0, {.read = c.read}, SIZE_MAX, true);
        EXPECT_EQ(r.report.outcome, Outcome::converted) << r.report.error;
        EXPECT_TRUE(r.out == expected);
    }
}

TEST(Streaming, WriteFailureIsReported) {
    icv_convert_options options;
    icv_convert_default_options(&options);
    bool given = false;
    const icv_read_fn read = [](void *context, unsigned char *buffer, size_t) -> ssize_t {
        bool &given = *static_cast<bool *>(context);
        if (given) return 0;
        given = true;
        buffer[0] = 'a';
        return 1;
    };
    const icv_write_fn write = [](void *, const unsigned char *, size_t) { return -1; };
    icv_convert_report report;
    EXPECT_EQ(icv_convert_stream(&loaded_module(), &options, read, write, &given, &report), Outcome::write_error);
}

// Text under restoration that ends inside what could begin a hex form: the
// values held back for the next read are converted as they are at the end,
// however the reads fall. Each input is given in two reads cut at every
// place, and in reads of every size.
TEST(Streaming, RestoringAtTheEndOfTheInput) {
    struct Case {
        const char *text;
        uint32_t flags;
        std::string out;
    };
    constexpr uint32_t kBoth = FLAG_ILLEGAL_RESTORE_HEX | FLAG_NON_IDENTICAL_RESTORE_HEX;
    const Case cases[] = {
        {"I", kBoth, ascii16("I")},
        {"abI", kBoth, ascii16("abI")},
        {"IL-", kBoth, ascii16("IL-")},
        {"abIL-", kBoth, ascii16("abIL-")},
        {"NI--4", kBoth, ascii16("NI--4")},
        {"abNI--4", kBoth, ascii16("abNI--4")},
        {"aIIL-", kBoth, ascii16("aIIL-")},
        {"aIL--41I", kBoth, ascii16("a") + "\x41" + ascii16("I")},
        {"NI--A4IL-", kBoth, std::string("\xA4") + ascii16("IL-")},
        {"abIL--4F", kBoth, ascii16("ab") + "\x4F"},
        {"abNI--4", FLAG_ILLEGAL_RESTORE_HEX, ascii16("abNI--4")},
        {"IL--4", FLAG_NON_IDENTICAL_RESTORE_HEX, ascii16("IL--4")},
        // Either flag restores either form of process code.
        {"abNI--41I", FLAG_ILLEGAL_RESTORE_HEX, ascii16("ab") + "\x41" + ascii16("I")},
        {"IL--7EIL-", FLAG_NON_IDENTICAL_RESTORE_HEX, std::string("\x7E") + ascii16("IL-")},
    };
    for (const Case &c : cases)
        for (const InputForm form : {InputForm::eucjp, InputForm::wchar}) {
            const std::string input = form == InputForm::wchar ? pc_text(c.text) : std::string(c.text);
            icv_convert_options options;
            icv_convert_default_options(&options);
            options.input = form == InputForm::wchar ? ICV_CONVERT_WCHAR : ICV_CONVERT_EUCJP;
            options.flags = c.flags;
            for (size_t cut = 0; cut <= input.size(); ++cut) {
                MemoryFeed feed{.input = input, .cut = cut};
                const RunResult r = convert_feed(feed, options);
                EXPECT_EQ(r.report.outcome, Outcome::converted) << c.text << ": " << r.report.error;
                EXPECT_EQ(dump(r.out), dump(c.out)) << c.text << ", cut at " << cut;
            }
            for (size_t piece = 1; piece <= input.size(); ++piece) {
                const RunResult r = run(input, form, c.flags, {.read = piece, .units = 32, .output = 384}, piece);
                EXPECT_EQ(dump(r.out), dump(c.out)) << c.text << ", reads of " << piece;
            }
        }
}

// The cut itself: before the first of the last five values that could still
// begin a hex form, nowhere else.
TEST(RestoreLookahead, CutsOnlyBeforeAPossibleForm) {
    struct Case {
        const char *tail;
        size_t cut;  // in values
    };
    const Case cases[] = {
        {"abcdefg", 7},     {"abcdefI", 6},  {"abcdeIL", 5}, {"abcIL--", 3}, {"abIL--4", 2},
        {"aIL--4F", 7},     {"IL--4F", 6},   {"abcdeNI", 5}, {"abcdeNL", 7}, {"abcdIX-", 7},
        {"abIL--g", 7},     {"abNI--a", 7},  {"aNNI--0", 2}, {"I", 0},       {"bIIIII", 5},
    };
    for (const Case &c : cases) {
        const std::string units = pc_text(c.tail);
        EXPECT_EQ(eucjp::restore_safe_end(reinterpret_cast<const unsigned char *>(units.data()), units.size()),
                  c.cut * 4)
            << c.tail;
    }
}

}  // namespace
