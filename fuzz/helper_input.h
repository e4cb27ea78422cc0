// The parameters the helper fuzz target reads from its input, and the
// descriptor they describe.
//
// Input: u8 helper, u8 variant, u32 flags, u8 setup bits, u32 replacement
// character, u8 output room, u8 byte count, u32 byte argument, u32 hex
// flags, then the input bytes of the helper.
#pragma once

#include <cstdint>

#include "fuzz/byte_reader.h"
#include "fuzz/require.h"
#include "wuk-iconv/wuk_iconv.h"

namespace fuzz {

enum HelperSetup : uint8_t {
    kSetupBigEndian = 0x01,       // little_endian = 0
    kSetupMarkPending = 0x02,     // bom_written = 0
    kSetupOwnReplacement = 0x04,  // replacement_char from the input
    kSetupShiftMask = 0x30,       // shift_state 0, 1, 2 or -1
};

struct HelperInput {
    uint8_t helper;
    uint8_t variant;
    uint32_t flags;
    uint8_t setup;
    uint32_t replacement;
    size_t room;
    uint8_t count;
    int32_t byte_arg;
    int32_t hex_flags;
    Bytes bytes;
};

inline HelperInput read_helper_input(const uint8_t *data, size_t size) {
    ByteReader r{data, size};
    HelperInput h;
    h.helper = take_u8(r);
    h.variant = take_u8(r);
    h.flags = take_u32(r);
    h.setup = take_u8(r);
    h.replacement = take_u32(r);
    h.room = take_u8(r);
    h.count = take_u8(r);
    h.byte_arg = static_cast<int32_t>(take_u32(r));
    h.hex_flags = static_cast<int32_t>(take_u32(r));
    h.bytes = take_rest(r);
    return h;
}

inline icv_state *open_helper_descriptor(const HelperInput &h) {
    icv_state *cd = _icv_open_attr(static_cast<int>(h.flags), nullptr);
    require(cd != ICV_OPEN_FAILED, "open");
    if (h.setup & kSetupBigEndian) cd->little_endian = 0;
    if (h.setup & kSetupMarkPending) cd->bom_written = 0;
    if (h.setup & kSetupOwnReplacement) cd->replacement_char = h.replacement;
    static constexpr int32_t kShift[4] = {0, 1, 2, -1};
    cd->shift_state = kShift[(h.setup & kSetupShiftMask) >> 4];
    return cd;
}

}  // namespace fuzz
