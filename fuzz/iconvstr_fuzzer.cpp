// _icv_iconvstr with a fuzzed flag word, output room and input, checked
// against the reference model in string mode: only FLAG_KEEP_NUL and
// FLAG_REPLACE_INVALID count, a NUL ends the string unless kept, and the
// lengths afterwards say what was left unconverted and unwritten.
//
// Input: u32 flags, u16 room (bit 15: ample room), then the eucJP process
// code to convert.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/byte_reader.h"
#include "fuzz/conversion_model.h"
#include "fuzz/guarded_region.h"
#include "fuzz/iconv_call.h"
#include "fuzz/require.h"
#include "wuk-iconv/wuk_iconv.h"

namespace {

using namespace fuzz;

constexpr size_t kMaxInput = 16 * 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const GuardedRegion in_region = make_guarded_region(kMaxInput);
    static const GuardedRegion out_region = make_guarded_region(ample_room(kMaxInput) + 0x8000);
    ByteReader r{data, size};
    const int flags = static_cast<int>(take_u32(r));
    const uint16_t room_word = take_u16(r);
    const Bytes input = take_rest(r);
    if (input.size() > kMaxInput) return -1;
    const size_t room = (room_word & 0x8000) ? ample_room(input.size()) : room_word;

    ModelDescriptor d;
    d.behavior = static_cast<uint32_t>(flags) & FLAG_MASK_STRING;
    d.string_mode = true;
    const Trace trace = model_conversion(input.data(), input.size(), d);
    const ExpectedCall expected = expect_call(trace, room);

    uint8_t *in = place_at_guard(in_region, input.data(), input.size());
    uint8_t *out = guarded_tail(out_region, room);
    size_t in_len = input.size(), out_len = room;
    errno = 0;
    const size_t result =
        _icv_iconvstr(reinterpret_cast<char *>(in), &in_len, reinterpret_cast<char *>(out), &out_len, flags);
    const int error = errno;

    require(canary_intact(out), "nothing written before the output");
    require(input.empty() || std::memcmp(in, input.data(), input.size()) == 0, "input left untouched");
    if (result == ICV_FAILED) {
        require(is_conversion_errno(error), "failure errno is E2BIG, EILSEQ or EINVAL");
        require(error == expected.error, "model: same failure");
    } else {
        require(expected.error == 0, "model: success");
        require(result == expected.counted_max, "model: success returns the count");
    }
    require(in_len == input.size() - expected.consumed, "model: input length left");
    require(out_len == room - expected.written, "model: output length left");
    require(expected.written == 0 || std::memcmp(out, trace.output.data(), expected.written) == 0,
            "model: output bytes");
    return 0;
}
