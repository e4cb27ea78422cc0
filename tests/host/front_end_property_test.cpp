// icv_convert_stream cannot tell how its input arrived: for random and real
// text with every kind of fault, under every option that changes the result,
// and for every shape of buffers from a few bytes to the defaults, the
// output bytes and the whole report (outcome, message, offset, counts) equal
// those of one conversion that reads the whole input at once.
// ctest-labels: cpu_paths
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "wuk-iconv/icv_convert.h"
#include "tests/support/loaded_module.h"
#include "tests/support/front_end_inputs.h"
#include "tests/support/memory_stream.h"
#include "wuk-iconv/wuk_iconv.h"

namespace {

using Result = StreamResult;

Result convert(const std::string &input, int form, const Mode &mode, Shape shape) {
    return convert_in_shape(input, options_for(form, mode), shape);
}

// One conversion of the whole input: one read, room for all of it.
Result whole(const std::string &input, int form, const Mode &mode) {
    const size_t units = 4 * (input.size() + 8);
    return convert(input, form, mode, {input.size() + 1, units, 12 * units + 64});
}

// From a few bytes to the defaults.
const Shape kShapes[] = {{1, 32, 0},     {2, 36, 336},   {3, 44, 337},  {5, 32, 400},   {7, 64, 1000},
                         {13, 128, 336}, {64, 32, 336},  {1, 0, 0},     {4096, 36, 0},  {0, 32, 336},
                         {0, 0, 0},      {17, 0, 700},   {6, 40, 5000}, {11, 256, 336}, {9, 4096, 1024}};

void check_every_shape(const std::string &input, int form, const Mode &mode, const std::string &what) {
    const Result want = whole(input, form, mode);
    for (const Shape &shape : kShapes) {
        const Result got = convert(input, form, mode, shape);
        expect_equal(got, want,
                     what + ", flags " + std::to_string(mode.flags) + (mode.string_mode ? " string" : "") + (mode.input_ends ? " ending the input" : "") +
                         ", reads " + std::to_string(shape.read) + ", units " + std::to_string(shape.units) +
                         ", output " + std::to_string(shape.output));
        if (::testing::Test::HasFatalFailure()) return;
    }
}

constexpr Rounds kRandomRounds[] = {{ICV_CONVERT_EUCJP, 1221, 30}, {ICV_CONVERT_WCHAR, 2112, 60}};

TEST(FrontEndProperty, RandomInputWhateverTheBuffers) {
    for_every_round(kRandomRounds, random_input, Modes::all, check_every_shape);
}

// Real text: a stretch of edict with faults planted in it.
TEST(FrontEndProperty, EdictWithPlantedFaultsWhateverTheBuffers) {
    std::string text, faulty;
    if (!edict_with_faults(text, faulty)) GTEST_SKIP() << kEdictPath << " is absent (Debian package edict)";
    const Shape shapes[] = {{1000, 0, 0}, {4093, 36, 336}, {65536, 1024, 4000}, {0, 0, 0}, {777, 256, 0}};
    const Mode modes[] = {kModes[0], kModes[2], kModes[3], kModes[5], kModes[8], kModes[10], kModes[11], kModes[12]};
    for (const std::string *input : {&text, &faulty})
        for (const Mode &mode : modes) {
            const Result want = whole(*input, ICV_CONVERT_EUCJP, mode);
            for (const Shape &shape : shapes) {
                const Result got = convert(*input, ICV_CONVERT_EUCJP, mode, shape);
                expect_equal(got, want, std::string(input == &text ? "edict" : "faulty edict") + ", flags " +
                                            std::to_string(mode.flags) + ", reads " + std::to_string(shape.read));
                if (HasFatalFailure()) return;
            }
        }
}

}  // namespace
