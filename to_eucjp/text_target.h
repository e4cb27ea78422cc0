// EUC-JP text as the target of a module from UTF-16LE: which cells it
// carries and the bytes of each, seen by the loop and the fast run inline.
#pragma once

#include <cstddef>
#include <cstdint>

#include "eucjp/eucjp_bytes.h"
#include "from_unicode/euc_cell.h"

namespace wuk {

struct EucjpText {
    // Hex forms in the input become their bytes: the byte is raw output.
    static constexpr bool kRestores = true;
    // The longest cell: a single shift and two bytes (code set 3).
    static constexpr size_t kMaxBytes = 3;
    // An ASCII cell is its one byte.
    static constexpr size_t kAsciiBytes = 1;

    // An 8-bit value stands alone in the text only as a C1 control byte
    // that is no single shift: 0xA0-0xFF start no character, 0x8E and 0x8F
    // begin one.
    static bool carries(uint16_t euc_code) {
        const EucCell cell = euc_cell(euc_code);
        return cell.code_set != 0 || eucjp::ascii(cell.first) || eucjp::c1_control(cell.first);
    }

    // Writes a carried cell's bytes at out (room for kMaxBytes); returns
    // how many.
    static size_t encode(uint16_t euc_code, unsigned char *out) {
        const EucCell cell = euc_cell(euc_code);
        switch (cell.code_set) {
        case 0:
            out[0] = cell.first;
            return 1;
        case 1:
            out[0] = cell.first;
            out[1] = cell.second;
            return 2;
        case 2:
            out[0] = eucjp::kSingleShift2;
            out[1] = cell.first;
            return 2;
        default:
            out[0] = eucjp::kSingleShift3;
            out[1] = cell.first;
            out[2] = cell.second;
            return 3;
        }
    }
};

}  // namespace wuk
