// The two lossless round trips through the reverse modules and the encode
// frame, on the modules loaded from the build's module directory:
//   - EUC-JP text (chosen cells, unmapped cells, invalid bytes, form texts
//     whole and cut, a character cut by the end, in an order the input
//     picks) to UTF-16LE or UTF-8 writing hex forms, then back restoring
//     them: the text again, a cut character included;
//   - UTF-16LE (the input's own bytes, or picked pieces: characters with
//     and without cells, lone surrogates, form texts) to EUC-JP writing hex
//     forms, then forward restoring them: the units again, an incomplete
//     tail included.
// Both conversions know where the whole input ends.
// Each conversion is cut once and writes into a fuzzed room.
//
// Input: u8 mode (bit 0 the units' trip, bit 1 UTF-8 for the text's trip,
// bit 2 the units as given), u8 split (a 255th of the input), u8 room (the
// front end's least buffer and that many bytes more), then the input, or
// the bytes that pick its pieces.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/byte_reader.h"
#include "fuzz/require.h"
#include "tests/encode/round_trip.h"

namespace {

struct Picker {
    fuzz::ByteReader &r;
    size_t operator()(size_t n) {
        const size_t v = n > 0x100 ? fuzz::take_u16(r) : fuzz::take_u8(r);
        return v % n;
    }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    setenv(ICV_HOST_DIR_ENV, WUK_MODULE_BUILD_DIR, 1);
    round_trip::cells();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::ByteReader r{data, size};
    const uint8_t mode = fuzz::take_u8(r);
    const uint8_t split_part = fuzz::take_u8(r);
    const size_t room = 336 + fuzz::take_u8(r);
    std::string input;
    if ((mode & 5) == 5) {
        const fuzz::Bytes rest = fuzz::take_rest(r);
        input.assign(rest.begin(), rest.end());
    } else {
        Picker pick{r};
        const size_t pieces = r.left / 2 < 64 ? r.left / 2 : 64;
        const bool cut_tail = (mode & 8) != 0;
        input = (mode & 1) != 0 ? round_trip::utf16_sample(pick, pieces, cut_tail)
                                : round_trip::eucjp_sample(pick, pieces, cut_tail);
    }
    const size_t split = input.size() * split_part / 255;
    const std::string fault = (mode & 1) != 0 ? round_trip::check_units_trip(input, split, room)
                                              : round_trip::check_text_trip(input, (mode & 2) != 0, split, room);
    if (!fault.empty()) std::fprintf(stderr, "%s\n", fault.c_str());
    fuzz::require(fault.empty(), "a round trip gives its input back");
    return 0;
}
