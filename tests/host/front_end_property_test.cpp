// icv_convert_stream cannot tell how its input arrived: for random and real
// text with every kind of fault, under every option that changes the result,
// and for every shape of buffers from a few bytes to the defaults, the
// output bytes and the whole report (outcome, message, offset, counts) equal
// those of one conversion that reads the whole input at once.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "icv_convert.h"
#include "loaded_module.h"
#include "memory_stream.h"
#include "wuk_iconv.h"

namespace {

struct Shape {
    size_t read, units, output;  // 0: the default
};

using Result = StreamResult;

Result convert(const std::string &input, int form, uint32_t flags, bool string_mode, Shape shape) {
    icv_convert_options o;
    icv_convert_default_options(&o);
    o.input = form;
    o.flags = flags;
    o.string_mode = string_mode;
    o.read_size = shape.read;
    o.unit_size = shape.units;
    o.output_size = shape.output;
    return convert_in_memory(input, o, shape.read ? shape.read : input.size() + 1);
}

// One conversion of the whole input: one read, room for all of it.
Result whole(const std::string &input, int form, uint32_t flags, bool string_mode) {
    const size_t units = 4 * (input.size() + 8);
    return convert(input, form, flags, string_mode, {input.size() + 1, units, 12 * units + 64});
}

void expect_equal(const Result &got, const Result &want, const std::string &what) {
    if (got.out != want.out) {
        const auto diff = std::mismatch(got.out.begin(), got.out.end(), want.out.begin(), want.out.end());
        FAIL() << what << ": output differs from byte " << (diff.first - got.out.begin()) << " (" << got.out.size()
               << " bytes against " << want.out.size() << ")";
    }
    ASSERT_EQ(got.report.outcome, want.report.outcome) << what << ": " << got.report.error;
    ASSERT_STREQ(got.report.error, want.report.error) << what;
    ASSERT_EQ(got.report.error_offset, want.report.error_offset) << what;
    ASSERT_EQ(got.report.characters, want.report.characters) << what;
    ASSERT_EQ(got.report.irreversible, want.report.irreversible) << what;
    ASSERT_EQ(got.report.invalid_text_bytes, want.report.invalid_text_bytes) << what;
    ASSERT_EQ(got.report.incomplete_tails, want.report.incomplete_tails) << what;
    ASSERT_EQ(got.report.bytes_written, want.report.bytes_written) << what;
    ASSERT_EQ(got.report.stopped_at_nul, want.report.stopped_at_nul) << what;
    ASSERT_EQ(got.report.nul_offset, want.report.nul_offset) << what;
}

// Every option that changes the result: each illegal-input and
// non-identical behaviour, the restorers, and string mode with and
// without NULs kept.
struct Mode {
    uint32_t flags;
    bool string_mode;
};
const Mode kModes[] = {
    {0, false},
    {FLAG_ILLEGAL_DISCARD, false},
    {FLAG_ILLEGAL_REPLACE_HEX, false},
    {FLAG_REPLACE_INVALID, false},
    {FLAG_REPLACE_INVALID | FLAG_ILLEGAL_DISCARD, false},
    {FLAG_ILLEGAL_REPLACE_HEX | FLAG_REPLACE_INVALID | FLAG_NON_IDENTICAL_REPLACE_HEX, false},
    {FLAG_NON_IDENTICAL_DISCARD | FLAG_ILLEGAL_DISCARD, false},
    {FLAG_NON_IDENTICAL_TRANSLITERATE | FLAG_REPLACE_INVALID, false},
    {FLAG_ILLEGAL_RESTORE_HEX, false},
    {FLAG_NON_IDENTICAL_RESTORE_HEX | FLAG_ILLEGAL_DISCARD, false},
    {FLAG_ILLEGAL_RESTORE_HEX | FLAG_NON_IDENTICAL_RESTORE_HEX | FLAG_ILLEGAL_REPLACE_HEX, false},
    {0, true},
    {FLAG_KEEP_NUL, true},
    {FLAG_KEEP_NUL | FLAG_REPLACE_INVALID, true},
    {FLAG_REPLACE_INVALID, true},
};

// From a few bytes to the defaults.
const Shape kShapes[] = {{1, 32, 0},     {2, 36, 336},   {3, 44, 337},  {5, 32, 400},   {7, 64, 1000},
                         {13, 128, 336}, {64, 32, 336},  {1, 0, 0},     {4096, 36, 0},  {0, 32, 336},
                         {0, 0, 0},      {17, 0, 700},   {6, 40, 5000}, {11, 256, 336}, {9, 4096, 1024}};

// Pieces of EUC-JP text: characters of every code set, hex forms and near
// misses, C1 controls, unmapped cells, invalid bytes and NUL.
const char *const kTextPieces[] = {
    "a",         "Hello, ",   "\xA4\xA2",  "\xC6\xFC\xCB\xDC", "\x8E\xB6",   "\x8F\xB0\xA1", "\xA9\xA1",
    "\x8F\xA2\xC3", "\xAD\xA1", "IL--41",  "NI--A9",     "IL--4",     "NI--",      "IL--4g",      "IIL--7E",
    "NNI--0A",   "\x85",      "\x9F\x80",  "\xA0",        "\xFF",       "\xA4\x41",  "\x8F\x21",    "\x8E\xE0",
    "\x8E\x41",  "\x8F\xB0\x41", "-",     "0",         "I",         "\n",
};

std::string random_text(std::mt19937 &rng) {
    std::string s;
    const size_t pieces = rng() % 24;
    for (size_t i = 0; i < pieces; ++i) {
        if (rng() % 16 == 0) s += '\0';
        else s += kTextPieces[rng() % (sizeof kTextPieces / sizeof *kTextPieces)];
    }
    // An incomplete character at the end, now and then.
    const char *const tails[] = {"\xA4", "\x8E", "\x8F", "\x8F\xB0"};
    if (rng() % 4 == 0) s += tails[rng() % 4];
    return s;
}

// Process code: ordinary and unmapped values, illegal ones, hex forms, NUL,
// and now and then a partial value at the end.
std::string random_process_code(std::mt19937 &rng) {
    const uint32_t values[] = {0x41, 0x30002422, 0x300014A1, 0x10000036, 0x40000080, 0x20003021,
                               0x80, 0x9F,       0x00,       0x7F,       0x30001FFF, 0x20001021};
    std::string s;
    auto put = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) s += static_cast<char>(v >> (8 * i));
    };
    const size_t n = rng() % 20;
    for (size_t i = 0; i < n; ++i) {
        if (rng() % 5 == 0) {
            const char *form = rng() % 2 ? "IL--4" : "NI--A";
            for (const char *p = form; *p; ++p) put(static_cast<unsigned char>(*p));
            put(rng() % 3 ? '1' : 'z');
        } else {
            put(values[rng() % (sizeof values / sizeof *values)]);
        }
    }
    const size_t partial = rng() % 8 == 0 ? 1 + rng() % 3 : 0;
    s.append("\x44\x00\x00", partial);
    return s;
}

void check_every_shape(const std::string &input, int form, const Mode &mode, const std::string &what) {
    const Result want = whole(input, form, mode.flags, mode.string_mode);
    for (const Shape &shape : kShapes) {
        const Result got = convert(input, form, mode.flags, mode.string_mode, shape);
        expect_equal(got, want,
                     what + ", flags " + std::to_string(mode.flags) + (mode.string_mode ? " string" : "") +
                         ", reads " + std::to_string(shape.read) + ", units " + std::to_string(shape.units) +
                         ", output " + std::to_string(shape.output));
        if (::testing::Test::HasFatalFailure()) return;
    }
}

TEST(FrontEndProperty, RandomTextWhateverTheBuffers) {
    std::mt19937 rng(1221);
    for (int round = 0; round < 30; ++round) {
        const std::string text = random_text(rng);
        for (const Mode &mode : kModes) {
            check_every_shape(text, ICV_CONVERT_EUCJP, mode, "text round " + std::to_string(round));
            if (HasFatalFailure()) return;
        }
    }
}

TEST(FrontEndProperty, RandomProcessCodeWhateverTheBuffers) {
    std::mt19937 rng(2112);
    for (int round = 0; round < 60; ++round) {
        const std::string code = random_process_code(rng);
        for (const Mode &mode : kModes) {
            check_every_shape(code, ICV_CONVERT_WCHAR, mode, "process-code round " + std::to_string(round));
            if (HasFatalFailure()) return;
        }
    }
}

// Real text: a stretch of edict with faults planted in it.
TEST(FrontEndProperty, EdictWithPlantedFaultsWhateverTheBuffers) {
    const char *path = "/usr/share/edict/edict";
    std::ifstream in(path, std::ios::binary);
    if (!in) GTEST_SKIP() << path << " is absent (Debian package edict)";
    std::string text(48 * 1024, '\0');
    in.seekg(1 << 20);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    // Start and end on a line, so that the stretch is whole characters.
    text = text.substr(text.find('\n') + 1);
    text.resize(text.rfind('\n') + 1);

    std::mt19937 rng(77);
    const char *const faults[] = {"\xA9\xA1", "\xFF", "\xA0", "\xA4\x41", "IL--A4", "NI--21", "\x85"};
    std::string faulty = text;
    for (int i = 0; i < 24; ++i) {
        size_t at = rng() % faulty.size();
        at = faulty.find('\n', at);  // between characters
        if (at == std::string::npos) continue;
        const char *fault = faults[rng() % 7];
        faulty.insert(at, fault);
    }
    faulty.insert(faulty.size() / 2, 1, '\0');
    const Shape shapes[] = {{1000, 0, 0}, {4093, 36, 336}, {65536, 1024, 4000}, {0, 0, 0}, {777, 256, 0}};
    const Mode modes[] = {kModes[0], kModes[2], kModes[3], kModes[5], kModes[8], kModes[10], kModes[11], kModes[12]};
    for (const std::string *input : {&text, &faulty})
        for (const Mode &mode : modes) {
            const Result want = whole(*input, ICV_CONVERT_EUCJP, mode.flags, mode.string_mode);
            for (const Shape &shape : shapes) {
                const Result got = convert(*input, ICV_CONVERT_EUCJP, mode.flags, mode.string_mode, shape);
                expect_equal(got, want, std::string(input == &text ? "edict" : "faulty edict") + ", flags " +
                                            std::to_string(mode.flags) + ", reads " + std::to_string(shape.read));
                if (HasFatalFailure()) return;
            }
        }
}

}  // namespace
