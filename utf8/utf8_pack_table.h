// The shuffles that pack four 32-bit words, each holding one unit's UTF-8
// bytes from its low end, into consecutive bytes: shared by the vector
// encoders.
#pragma once

#include <cstddef>

#include "common/pack_table.h"

namespace wuk_utf8 {

// Indexed by a four-lane mask of the units from 0x80 up (bits 0-3) and one
// of those from 0x800 up (bits 4-7): each word's first 1, 2 or 3 bytes.
constexpr size_t utf8_bytes_kept(unsigned mask, size_t lane) {
    return 1 + (mask >> lane & 1) + (mask >> (4 + lane) & 1);
}

// at: the shuffle (0x80 zeroes a byte); count: the bytes it packs.
alignas(16) inline constexpr wuk::PackTable<unsigned char, 16> kPack =
    wuk::make_pack_table<unsigned char, 16>(4, 4, utf8_bytes_kept, static_cast<unsigned char>(0x80));

}  // namespace wuk_utf8
