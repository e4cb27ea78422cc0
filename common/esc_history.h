// The escape sequences the history lookup searches, in search order.
#pragma once

inline constexpr int kEscSeqCount = 12;

// Each entry is a NUL-terminated byte string; the NUL is not part of it.
extern "C" const char esc_seq_table[kEscSeqCount][8];
