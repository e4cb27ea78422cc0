// UTF-8 output: for random and real input with every kind of fault, under
// every option but restoration, and for every shape of buffers, the output
// is glibc's UTF-8 of the UTF-16LE run's units and the report is that run's
// (bytes_written counting the UTF-8 bytes). Restoration is refused; a
// zeroed output field still means UTF-16LE.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/support/front_end_inputs.h"
#include "wuk-iconv/icv_convert.h"
#include "tests/support/memory_stream.h"
#include "tests/support/utf8_oracle.h"
#include "wuk-iconv/wuk_iconv.h"

namespace {

// Output buffers of odd and even sizes from the least up, so that each
// block handed on ends at every kind of place.
const Shape kShapes[] = {{1, 32, 336},   {2, 36, 337}, {3, 44, 339}, {5, 32, 400},  {7, 64, 1001},
                         {13, 128, 341}, {0, 32, 336}, {0, 0, 0},    {17, 0, 700},  {9, 4096, 1024}};

StreamResult convert(const std::string &input, int form, const Mode &mode, int output, Shape shape = {}) {
    return convert_in_shape(input, options_for(form, mode, output), shape);
}

void check_every_shape(const std::string &input, int form, const Mode &mode, const std::string &what) {
    const StreamResult utf16 = convert(input, form, mode, ICV_CONVERT_UTF16LE);
    for (const Shape &shape : kShapes) {
        expect_utf8_of(convert(input, form, mode, ICV_CONVERT_UTF8, shape), utf16,
                       what + ", flags " + std::to_string(mode.flags) + (mode.string_mode ? " string" : "") + (mode.input_ends ? " ending the input" : "") +
                           ", reads " + std::to_string(shape.read) + ", units " + std::to_string(shape.units) +
                           ", output " + std::to_string(shape.output));
        if (::testing::Test::HasFatalFailure()) return;
    }
}

constexpr Rounds kRandomRounds[] = {{ICV_CONVERT_EUCJP, 8, 60}, {ICV_CONVERT_WCHAR, 9, 60}};

TEST(Utf8Output, RandomInputEveryShape) {
    for_every_round(kRandomRounds, random_lines, Modes::but_restoring, check_every_shape);
}

TEST(Utf8Output, EdictWithPlantedFaults) {
    std::string text, faulty;
    if (!edict_with_faults(text, faulty)) GTEST_SKIP() << kEdictPath << " is absent (Debian package edict)";
    for (const std::string *input : {&text, &faulty})
        for (const Mode &mode : kModes) {
            if (restores(mode)) continue;
            check_every_shape(*input, ICV_CONVERT_EUCJP, mode, input == &text ? "edict" : "faulty edict");
            if (HasFatalFailure()) return;
        }
}

// The bytes of each kind of character and fault, by hand.
struct Case {
    const char *name;
    std::string input;
    int form;
    uint32_t flags;
    std::string out;
    int outcome;
};

std::string value(uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

TEST(Utf8Output, TableOfBytes) {
    const Case cases[] = {
        {"ascii", "a~\x7F", ICV_CONVERT_EUCJP, 0, "a~\x7F", ICV_CONVERTED},
        {"C1 control, two bytes", "\x85", ICV_CONVERT_EUCJP, 0, "\xC2\x85", ICV_CONVERTED},
        {"JIS X 0208", "\xA4\xA2\xC6\xFC", ICV_CONVERT_EUCJP, 0, "\xE3\x81\x82\xE6\x97\xA5", ICV_CONVERTED},
        {"half-width katakana", "\x8E\xB6", ICV_CONVERT_EUCJP, 0, "\xEF\xBD\xB6", ICV_CONVERTED},
        {"JIS X 0212", "\x8F\xB0\xA1", ICV_CONVERT_EUCJP, 0, "\xE4\xB8\x82", ICV_CONVERTED},
        {"user-defined row to the Private Use Area", "\xF5\xA1", ICV_CONVERT_EUCJP, 0, "\xEE\x80\x80", ICV_CONVERTED},
        {"unmapped cell", "\xA9\xA1", ICV_CONVERT_EUCJP, 0, "\xEF\xBF\xBD", ICV_CONVERTED},
        {"unmapped cell as hex", "\xA9\xA1", ICV_CONVERT_EUCJP, FLAG_NON_IDENTICAL_REPLACE_HEX, "NI--A9NI--A1",
         ICV_CONVERTED},
        {"invalid byte as hex", "a\xA0", ICV_CONVERT_EUCJP, FLAG_ILLEGAL_REPLACE_HEX, "aIL--A0", ICV_CONVERTED},
        {"invalid byte replaced", "\xFF", ICV_CONVERT_EUCJP, FLAG_REPLACE_INVALID, "\xEF\xBF\xBD", ICV_CONVERTED},
        {"invalid byte stops", "a\xA0z", ICV_CONVERT_EUCJP, 0, "a", ICV_CONVERSION_ERROR},
        {"process code", value(0x41) + value(0x30001222), ICV_CONVERT_WCHAR, 0, "A\xE3\x81\x82", ICV_CONVERTED},
        {"illegal value as hex", value(0x40000080), ICV_CONVERT_WCHAR, FLAG_ILLEGAL_REPLACE_HEX,
         "IL--80IL--00IL--00IL--40", ICV_CONVERTED},
    };
    for (const Case &c : cases) {
        const StreamResult r = convert(c.input, c.form, {c.flags, false}, ICV_CONVERT_UTF8);
        EXPECT_EQ(r.out, c.out) << c.name;
        EXPECT_EQ(r.report.outcome, c.outcome) << c.name << ": " << r.report.error;
        EXPECT_EQ(r.report.bytes_written, c.out.size()) << c.name;
    }
}

// The raw bytes a restoration writes have no UTF-8: refused before any
// input is read, with nothing written.
TEST(Utf8Output, RestorationIsRefused) {
    for (const Mode &mode : kModes) {
        if (!restores(mode)) continue;
        for (int form : {ICV_CONVERT_EUCJP, ICV_CONVERT_WCHAR}) {
            const StreamResult r = convert("IL--41\n", form, mode, ICV_CONVERT_UTF8);
            EXPECT_EQ(r.report.outcome, ICV_RESOURCE_ERROR) << mode.flags;
            EXPECT_STREQ(r.report.error, "restoring hex forms writes raw bytes, which UTF-8 output cannot hold");
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.report.bytes_written, 0u);
        }
    }
}

TEST(Utf8Output, UnknownFormIsRefused) {
    const StreamResult r = convert("a", ICV_CONVERT_EUCJP, {0, false}, 2);
    EXPECT_EQ(r.report.outcome, ICV_RESOURCE_ERROR);
    EXPECT_STREQ(r.report.error, "unknown output form");
    EXPECT_EQ(r.out, "");
}

// A caller that zeroes the struct and sets what it knows, as one written
// before the field existed, still gets UTF-16LE; so does the default.
TEST(Utf8Output, ZeroedOptionsMeanUtf16le) {
    icv_convert_options defaults;
    icv_convert_default_options(&defaults);
    EXPECT_EQ(defaults.output, ICV_CONVERT_UTF16LE);
    icv_convert_options zeroed{};
    zeroed.jobs = 1;
    const std::string input = "a\xA4\xA2";
    const std::string utf16 = std::string("a\0\x42\x30", 4);
    EXPECT_EQ(convert_in_memory(input, zeroed).out, utf16);
    EXPECT_EQ(convert_in_memory(input, defaults).out, utf16);
}

// A write that fails after some blocks: bytes_written is what was written,
// in UTF-8 bytes.
TEST(Utf8Output, WriteFailureCountsTheBytesWritten) {
    std::string input;
    for (int i = 0; i < 2000; ++i) input += "\xA4\xA2z\n";
    struct Sink {
        std::string out;
        int calls = 0;
    } sink;
    icv_convert_options o;
    icv_convert_default_options(&o);
    o.output = ICV_CONVERT_UTF8;
    o.output_size = 400;
    MemoryFeed feed{.input = input};
    struct Both {
        MemoryFeed &feed;
        Sink &sink;
    } both{feed, sink};
    const icv_read_fn read = [](void *c, unsigned char *b, size_t n) { return read_feed(&static_cast<Both *>(c)->feed, b, n); };
    const icv_write_fn write = [](void *c, const unsigned char *d, size_t n) {
        Sink &s = static_cast<Both *>(c)->sink;
        if (++s.calls > 3) return -1;
        s.out.append(reinterpret_cast<const char *>(d), n);
        return 0;
    };
    icv_convert_report report;
    EXPECT_EQ(icv_convert_stream(&loaded_module(), &o, read, write, &both, &report), ICV_WRITE_ERROR);
    EXPECT_EQ(report.bytes_written, sink.out.size());
    EXPECT_GT(sink.out.size(), 0u);
    std::string prefix;
    while (prefix.size() < sink.out.size()) prefix += "\xE3\x81\x82z\n";
    EXPECT_EQ(sink.out, prefix.substr(0, sink.out.size()));
}

}  // namespace
