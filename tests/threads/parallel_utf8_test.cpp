// Several workers give what one gives to UTF-8 as to UTF-16LE: for random
// text and process code with every kind of fault and for edict with faults
// planted in it, under every option but restoration, with pieces from one
// byte up, the output and the whole report of a parallel UTF-8 run equal
// one worker's UTF-8 run, which is glibc's UTF-8 of one worker's UTF-16LE.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/support/front_end_inputs.h"
#include "wuk-iconv/icv_convert.h"
#include "tests/support/memory_stream.h"
#include "tests/support/utf8_oracle.h"
#include "wuk-iconv/wuk_iconv.h"

namespace {

StreamResult run(const std::string &input, int form, const Mode &mode, int output, unsigned jobs, size_t piece,
                 size_t read = 0, bool in_place = false) {
    icv_convert_options o = options_for(form, mode, output);
    o.jobs = jobs;
    return convert_in_memory(input, o, read ? read : SIZE_MAX, piece, in_place);
}

constexpr size_t kPieces[] = {1, 2, 3, 5, 8, 13, 32};

void check_every_piece(const std::string &input, int form, const Mode &mode, const std::string &what) {
    const StreamResult one = run(input, form, mode, ICV_CONVERT_UTF8, 1, 0);
    expect_utf8_of(one, run(input, form, mode, ICV_CONVERT_UTF16LE, 1, 0), what + ", one worker");
    if (::testing::Test::HasFatalFailure()) return;
    for (size_t piece : kPieces)
        for (unsigned jobs : {2u, 5u})
            for (bool in_place : {false, true}) {
                expect_equal(run(input, form, mode, ICV_CONVERT_UTF8, jobs, piece, 1 + piece % 3, in_place), one,
                             what + ", flags " + std::to_string(mode.flags) + (mode.string_mode ? " string" : "") + (mode.input_ends ? " ending the input" : "") +
                                 ", pieces of " + std::to_string(piece) + ", " + std::to_string(jobs) +
                                 " workers" + (in_place ? ", read in place" : ""));
                if (::testing::Test::HasFatalFailure()) return;
            }
}

constexpr Rounds kRandomRounds[] = {{ICV_CONVERT_EUCJP, 1813, 15}, {ICV_CONVERT_WCHAR, 1814, 15}};

TEST(ParallelUtf8Property, RandomInputEveryPieceEdge) {
    for_every_round(kRandomRounds, random_lines, Modes::but_restoring, check_every_piece);
}

TEST(ParallelUtf8Property, EdictWithPlantedFaults) {
    std::string text, faulty;
    if (!edict_with_faults(text, faulty)) GTEST_SKIP() << kEdictPath << " is absent (Debian package edict)";
    const Mode modes[] = {kModes[0], kModes[2], kModes[3], kModes[5], kModes[7], kModes[11]};
    struct Way {
        size_t piece;
        unsigned jobs;
        bool in_place;
    };
    const Way ways[] = {{64, 3, false}, {1000, 8, false}, {0, 4, false}, {5000, 8, true}, {0, 4, true}};
    for (const std::string *input : {&text, &faulty})
        for (const Mode &mode : modes) {
            const std::string what = input == &text ? "edict" : "faulty edict";
            const StreamResult one = run(*input, ICV_CONVERT_EUCJP, mode, ICV_CONVERT_UTF8, 1, 0, 4093);
            expect_utf8_of(one, run(*input, ICV_CONVERT_EUCJP, mode, ICV_CONVERT_UTF16LE, 1, 0, 4093), what);
            if (HasFatalFailure()) return;
            for (const Way &way : ways) {
                expect_equal(run(*input, ICV_CONVERT_EUCJP, mode, ICV_CONVERT_UTF8, way.jobs, way.piece, 777,
                                 way.in_place),
                             one, what + ", flags " + std::to_string(mode.flags) + ", pieces of " +
                                      std::to_string(way.piece));
                if (HasFatalFailure()) return;
            }
        }
}

// Hex forms and replacements beyond the slots' buffers spill in UTF-8 too.
TEST(ParallelUtf8Property, FaultsBeyondTheOutputBuffers) {
    const std::string input = invalid_dense_lines(6);
    for (const Mode &mode : {Mode{FLAG_ILLEGAL_REPLACE_HEX, false}, Mode{FLAG_REPLACE_INVALID, false}}) {
        const StreamResult one = run(input, ICV_CONVERT_EUCJP, mode, ICV_CONVERT_UTF8, 1, 0);
        ASSERT_EQ(one.report.outcome, ICV_CONVERTED);
        expect_utf8_of(one, run(input, ICV_CONVERT_EUCJP, mode, ICV_CONVERT_UTF16LE, 1, 0), "one worker");
        expect_equal(run(input, ICV_CONVERT_EUCJP, mode, ICV_CONVERT_UTF8, 6, 0), one, "default pieces");
        expect_equal(run(input, ICV_CONVERT_EUCJP, mode, ICV_CONVERT_UTF8, 3, 5000, 3000), one, "pieces of 5000");
    }
}

}  // namespace
