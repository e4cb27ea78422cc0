// The escape-sequence history as documented: the last eight input bytes,
// and the designation found just before the most recent one, searched in a
// fixed order (shorter designations first, so a tail wins over the longer
// sequence that ends in it).
#pragma once

#include <cstdint>
#include <vector>

#include "fuzz/byte_reader.h"

namespace fuzz {

inline const std::vector<Bytes> kEscapeSequences = {
    {0x1B, '(', 'B'},       {0x1B, '(', 'I'},       {0x1B, '(', 'J'},
    {0x1B, '$', '@'},       {0x1B, '$', 'B'},       {0x1B, '$', '(', 'B'},
    {0x1B, '$', '(', 'D'},  {0x1B, '&', '@', 0x1B, '$', 'B'},
    {0x1B, '&', '@', 0x1B, '$', '(', 'B'},
    {0x1B, '$', '(', 'O'},  {0x1B, '$', '(', 'P'},  {0x1B, '$', '(', 'Q'},
};

struct HistoryModel {
    Bytes bytes;  // oldest first, at most eight
};

inline void model_put(HistoryModel &h, uint8_t byte) {
    if (h.bytes.size() == 8) h.bytes.erase(h.bytes.begin());
    h.bytes.push_back(byte);
}

// The len bytes that end just before the most recent byte, compared with
// seq: 0 when equal, the first difference otherwise, or the negative start
// of the window when the history is too short for it.
inline int model_compare(const HistoryModel &h, const uint8_t *seq, int len) {
    const int start = static_cast<int>(h.bytes.size()) - 1 - len;
    if (start < 0) return start;
    for (int i = 0; i < len; ++i) {
        const int diff = int{h.bytes[static_cast<size_t>(start + i)]} - int{seq[i]};
        if (diff != 0) return diff;
    }
    return 0;
}

// The designation replayed ahead of the most recent byte's form, or null.
inline const Bytes *model_match(const HistoryModel &h) {
    for (const Bytes &seq : kEscapeSequences)
        if (model_compare(h, seq.data(), static_cast<int>(seq.size())) == 0) return &seq;
    return nullptr;
}

}  // namespace fuzz
