// The conversion entry point: UTF-16LE in, EUC-JP text out.
#include "common/byte_output.h"
#include "eucjp/eucjp_bytes.h"
#include "from_unicode/convert_loop.h"
#include "from_unicode/euc_cell.h"

namespace {

// An 8-bit value stands alone in the text only as a C1 control byte that is
// no single shift: 0xA0-0xFF start no character, 0x8E and 0x8F begin one.
bool text_carries(uint16_t euc_code) {
    const wuk::EucCell cell = wuk::euc_cell(euc_code);
    return cell.code_set != 0 || eucjp::ascii(cell.first) || eucjp::c1_control(cell.first);
}

bool put_text(uint16_t euc_code, unsigned char *&out, size_t &left) {
    const wuk::EucCell cell = wuk::euc_cell(euc_code);
    switch (cell.code_set) {
    case 0: return wuk::put_byte(out, left, cell.first);
    case 1: {
        const uint8_t bytes[2] = {cell.first, cell.second};
        return wuk::put_bytes(out, left, bytes, 2);
    }
    case 2: {
        const uint8_t bytes[2] = {eucjp::kSingleShift2, cell.first};
        return wuk::put_bytes(out, left, bytes, 2);
    }
    default: {
        const uint8_t bytes[3] = {eucjp::kSingleShift3, cell.first, cell.second};
        return wuk::put_bytes(out, left, bytes, 3);
    }
    }
}

constexpr wuk::EucTarget kEucjpText{true, text_carries, put_text};

}  // namespace

extern "C" size_t _icv_iconv(icv_state *cd, char **inbuf, size_t *inbytesleft, char **outbuf,
                             size_t *outbytesleft) {
    return wuk::convert_from_utf16le(kEucjpText, cd, inbuf, inbytesleft, outbuf, outbytesleft);
}
