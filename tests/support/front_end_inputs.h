// Inputs and option sets for the front end's properties: random EUC-JP
// text and process code with every kind of fault, the rounds of them a
// property runs, a stretch of edict with faults planted in it, every option
// that changes the result, the options and buffers of a run, and the
// comparison of two runs in every respect.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <span>
#include <string>

#include "wuk-iconv/icv_convert.h"
#include "tests/support/memory_stream.h"
#include "wuk-iconv/wuk_iconv.h"

inline void expect_equal(const StreamResult &got, const StreamResult &want, const std::string &what) {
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
    ASSERT_EQ(got.report.first_irreversible_offset, want.report.first_irreversible_offset) << what;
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
    bool input_ends = false;  // the stream's end is the input's: a cut tail takes the illegal-input policy
};
inline const Mode kModes[] = {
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
    {FLAG_ILLEGAL_REPLACE_HEX | FLAG_NON_IDENTICAL_REPLACE_HEX, false, true},
    {FLAG_ILLEGAL_DISCARD, false, true},
};

// The default options with an input form, a mode and an output form.
inline icv_convert_options options_for(int form, const Mode &mode, int output = ICV_CONVERT_UTF16LE) {
    icv_convert_options o;
    icv_convert_default_options(&o);
    o.input = form;
    o.flags = mode.flags;
    o.string_mode = mode.string_mode;
    o.input_ends = mode.input_ends;
    o.output = output;
    return o;
}

// The same for flags alone, streaming, on `jobs` workers.
inline icv_convert_options options_for(int form, uint32_t flags, unsigned jobs) {
    icv_convert_options o = options_for(form, Mode{flags, false});
    o.jobs = jobs;
    return o;
}

// The buffers of a run: bytes a read, process-code bytes a block, output
// bytes (0: the default).
struct Shape {
    size_t read, units, output;
};

// A run of these options in buffers of this shape, its input handed over
// in reads of shape.read bytes (all at once for 0).
inline StreamResult convert_in_shape(const std::string &input, icv_convert_options o, const Shape &shape) {
    o.read_size = shape.read;
    o.unit_size = shape.units;
    o.output_size = shape.output;
    return convert_in_memory(input, o, shape.read ? shape.read : input.size() + 1);
}

// Pieces of EUC-JP text: characters of every code set, hex forms and near
// misses, C1 controls, unmapped cells, invalid bytes and NUL.
inline const char *const kTextPieces[] = {
    "a",         "Hello, ",   "\xA4\xA2",  "\xC6\xFC\xCB\xDC", "\x8E\xB6",   "\x8F\xB0\xA1", "\xA9\xA1",
    "\x8F\xA2\xC3", "\xAD\xA1", "IL--41",  "NI--A9",     "IL--4",     "NI--",      "IL--4g",      "IIL--7E",
    "NNI--0A",   "\x85",      "\x9F\x80",  "\xA0",        "\xFF",       "\xA4\x41",  "\x8F\x21",    "\x8E\xE0",
    "\x8E\x41",  "\x8F\xB0\x41", "-",     "0",         "I",         "\n",
};

inline std::string random_text(std::mt19937 &rng) {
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
inline std::string random_process_code(std::mt19937 &rng) {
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

// Random input of one form.
inline std::string random_input(std::mt19937 &rng, int form) {
    return form == ICV_CONVERT_EUCJP ? random_text(rng) : random_process_code(rng);
}

// Random inputs of one form, each ended by a newline (the byte 0x0A, or
// the value 0x0000000A), the last now and then without: pieces of a
// parallel run end at those newlines.
inline std::string random_lines(std::mt19937 &rng, int form) {
    const std::string newline = form == ICV_CONVERT_EUCJP ? std::string("\n") : std::string("\n\0\0\0", 4);
    std::string s;
    const size_t lines = 1 + rng() % 6;
    for (size_t i = 0; i < lines; ++i) {
        s += random_input(rng, form);
        if (i + 1 < lines || rng() % 2) s += newline;
    }
    return s;
}

// Lines of runs of invalid bytes (0xFF), now and then a character, to
// 1.5 MiB: under hex forms the output is some twelve times the input, more
// than any slot's buffer holds.
inline std::string invalid_dense_lines(unsigned seed) {
    std::string input;
    std::mt19937 rng(seed);
    while (input.size() < (3u << 19)) {
        input.append(1 + rng() % 200, static_cast<char>(0xFF));
        input += rng() % 2 ? "\xA4\xA2\n" : "\n";
    }
    return input;
}

inline bool restores(const Mode &mode) { return (mode.flags & FLAG_MASK_RESTORE) != 0; }

// A property's random inputs of one form: `count` of them, from a
// generator seeded with `seed`.
struct Rounds {
    int form;
    unsigned seed;
    int count;
};

// Which of kModes a property runs: all, or all but the restoring ones,
// which UTF-8 output refuses.
enum class Modes { all, but_restoring };

// Calls check(input, form, mode, what) on the input of every round of every
// row, made by make(rng, form), under each mode; stops at the first fatal
// failure.
template <typename Make, typename Check>
void for_every_round(std::span<const Rounds> rows, Make make, Modes modes, Check check) {
    for (const Rounds &row : rows) {
        std::mt19937 rng(row.seed);
        for (int round = 0; round < row.count; ++round) {
            const std::string input = make(rng, row.form);
            for (const Mode &mode : kModes) {
                if (modes == Modes::but_restoring && restores(mode)) continue;
                check(input, row.form, mode,
                      std::string(row.form == ICV_CONVERT_EUCJP ? "text" : "process-code") + " round " +
                          std::to_string(round));
                if (::testing::Test::HasFatalFailure()) return;
            }
        }
    }
}

inline constexpr const char *kEdictPath = "/usr/share/edict/edict";

// A stretch of edict from 1 MiB on, whole lines, and a copy with faults
// planted between characters and a NUL in the middle. False without edict.
inline bool edict_with_faults(std::string &text, std::string &faulty) {
    std::ifstream in(kEdictPath, std::ios::binary);
    if (!in) return false;
    text.assign(48 * 1024, '\0');
    in.seekg(1 << 20);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    // Start and end on a line, so that the stretch is whole characters.
    text = text.substr(text.find('\n') + 1);
    text.resize(text.rfind('\n') + 1);

    std::mt19937 rng(77);
    const char *const faults[] = {"\xA9\xA1", "\xFF", "\xA0", "\xA4\x41", "IL--A4", "NI--21", "\x85"};
    faulty = text;
    for (int i = 0; i < 24; ++i) {
        size_t at = rng() % faulty.size();
        at = faulty.find('\n', at);  // between characters
        if (at == std::string::npos) continue;
        const char *fault = faults[rng() % 7];
        faulty.insert(at, fault);
    }
    faulty.insert(faulty.size() / 2, 1, '\0');
    return true;
}
