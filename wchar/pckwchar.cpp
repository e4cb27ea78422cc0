// PCK process code: the Shift-JIS code moved by a fixed offset per range.
// Every bit of the value is examined.
//
//   0x0000-0x007F, 0x00A1-0x00DF  one byte, the value itself
//   0x0100-0x1FBC                 lead byte 0x81-0x9F, value + 0x8040
//   0x1FBD-0x3C79                 lead byte 0xE0-0xFC, value + 0xC083
#include "wchar/process_code_reader.h"

namespace {

constexpr bool valid_lead(uint32_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
constexpr bool valid_trail(uint32_t b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

bool decode_pck(uint32_t value, uint16_t &pck_code) {
    uint32_t code;
    if (value <= 0x7F || (value >= 0xA1 && value <= 0xDF)) {
        pck_code = static_cast<uint16_t>(value);
        return true;
    }
    if (value >= 0x100 && value <= 0x1FBC)
        code = value + 0x8040;
    else if (value >= 0x1FBD && value <= 0x3C79)
        code = value + 0xC083;
    else
        return false;
    // The ranges are contiguous, so they also hold codes with a trail byte
    // that Shift-JIS forbids.
    if (!valid_lead(code >> 8) || !valid_trail(code & 0xFF)) return false;
    pck_code = static_cast<uint16_t>(code);
    return true;
}

}  // namespace

extern "C" {

int __read_pckwchar(uint16_t *pck_code, const unsigned char **inbuf, size_t *inbytesleft, unsigned char **outbuf,
                    size_t *outbytesleft, icv_state *cd) {
    return wuk::read_process_code<decode_pck>(pck_code, inbuf, inbytesleft, outbuf, outbytesleft, cd);
}

// Tests only the two ranges of the whole code, not the trail byte.
wchar_t __get_pckwchar(int code_set, uint8_t first, uint8_t second) {
    if (code_set == 0 || code_set == 1) return static_cast<wchar_t>(first);
    const uint32_t code = uint32_t{first} << 8 | second;
    if (code >= 0x8140 && code <= 0x9FFC) return static_cast<wchar_t>(code - 0x8040);
    if (code >= 0xE040 && code <= 0xFCFC) return static_cast<wchar_t>(code - 0xC083);
    return static_cast<wchar_t>(-1);
}

}  // extern "C"
