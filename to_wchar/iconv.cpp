// The conversion entry point: UTF-16LE in, eucJP process code out, one
// 4-byte little-endian value per character.
#include "common/byte_output.h"
#include "from_unicode/convert_loop.h"
#include "from_unicode/euc_cell.h"

namespace {

// Every cell has a value, the 8-bit ones included.
bool process_code_carries(uint16_t /*euc_code*/) { return true; }

bool put_process_code(uint16_t euc_code, unsigned char *&out, size_t &left) {
    const wuk::EucCell cell = wuk::euc_cell(euc_code);
    const auto value = static_cast<uint32_t>(__get_eucwchar(cell.code_set, cell.first, cell.second));
    const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                              static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    return wuk::put_bytes(out, left, bytes, 4);
}

// Forms in the input are not restored: a raw byte is no process code.
constexpr wuk::EucTarget kProcessCode{false, process_code_carries, put_process_code};

}  // namespace

extern "C" size_t _icv_iconv(icv_state *cd, char **inbuf, size_t *inbytesleft, char **outbuf,
                             size_t *outbytesleft) {
    return wuk::convert_from_utf16le(kProcessCode, cd, inbuf, inbytesleft, outbuf, outbytesleft);
}
