// eucJP process code as the target of a module from UTF-16LE: every cell
// has a value, 4 bytes little-endian, seen by the loop and the fast run
// inline.
#pragma once

#include <cstddef>
#include <cstdint>

#include "from_unicode/euc_cell.h"
#include "wchar/euc_decode.h"

namespace wuk {

struct EucjpProcessCode {
    // Forms in the input are not restored: a raw byte is no process code.
    static constexpr bool kRestores = false;
    static constexpr size_t kMaxBytes = 4;
    // An ASCII cell's value is its byte.
    static constexpr size_t kAsciiBytes = 4;

    // Every cell has a value, the 8-bit ones included.
    static bool carries(uint16_t /*euc_code*/) { return true; }

    // The value __get_eucwchar builds for the cell, at out.
    static size_t encode(uint16_t euc_code, unsigned char *out) {
        const EucCell cell = euc_cell(euc_code);
        const uint32_t value = build_value(cell.code_set, cell.first, cell.second);
        out[0] = static_cast<unsigned char>(value);
        out[1] = static_cast<unsigned char>(value >> 8);
        out[2] = static_cast<unsigned char>(value >> 16);
        out[3] = static_cast<unsigned char>(value >> 24);
        return 4;
    }
};

}  // namespace wuk
