// Where a peer's calls split EUC-JP text: after every k characters, so each
// call gets whole characters, as the module's calls get whole values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Byte offsets 0, end of character k, 2k, ..., text size.
std::vector<uint32_t> euc_chunk_cuts(const std::vector<uint8_t> &euc, size_t chars_per_call);
