// Tables for vector code that gathers the parts a mask keeps of each lane
// to the front of a register with one shuffle: indexed by the 8-bit mask,
// the index of each part kept, lane by lane in order, then a filler to the
// table's width, and how many parts were kept.
#pragma once

#include <cstddef>

namespace wuk {

template <typename Index, size_t Width>
struct PackTable {
    Index at[256][Width];
    unsigned char count[256];
};

// `kept(mask, lane)` parts of each of `lanes` lanes are kept, the first
// ones of a lane; the parts of lane l have the indices from l * lane_parts.
template <typename Index, size_t Width, typename Kept>
constexpr PackTable<Index, Width> make_pack_table(size_t lanes, size_t lane_parts, Kept kept, Index filler) {
    PackTable<Index, Width> t{};
    for (unsigned m = 0; m < 256; ++m) {
        size_t j = 0;
        for (size_t lane = 0; lane < lanes; ++lane)
            for (size_t b = 0; b < kept(m, lane); ++b) t.at[m][j++] = static_cast<Index>(lane * lane_parts + b);
        t.count[m] = static_cast<unsigned char>(j);
        for (; j < Width; ++j) t.at[m][j] = filler;
    }
    return t;
}

}  // namespace wuk
