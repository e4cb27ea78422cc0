// The shuffles that pack four 32-bit words, each holding one unit's UTF-8
// bytes from its low end, into consecutive bytes: shared by the vector
// encoders.
#pragma once

namespace wuk_utf8 {

// Indexed by a four-lane mask of the units from 0x80 up (bits 0-3) and one
// of those from 0x800 up (bits 4-7): the shuffle that packs each word's
// first 1, 2 or 3 bytes, and their total.
struct PackTable {
    unsigned char shuffle[256][16];
    unsigned char length[256];
};

constexpr PackTable make_pack_table() {
    PackTable t{};
    for (unsigned m = 0; m < 256; ++m) {
        unsigned j = 0;
        for (unsigned lane = 0; lane < 4; ++lane) {
            const unsigned length = 1 + (m >> lane & 1) + (m >> (4 + lane) & 1);
            for (unsigned b = 0; b < length; ++b) t.shuffle[m][j++] = static_cast<unsigned char>(4 * lane + b);
        }
        t.length[m] = static_cast<unsigned char>(j);
        for (; j < 16; ++j) t.shuffle[m][j] = 0x80;  // zero
    }
    return t;
}

alignas(16) inline constexpr PackTable kPack = make_pack_table();

}  // namespace wuk_utf8
