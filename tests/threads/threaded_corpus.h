// The input every thread converts: each code set, unmapped cells, illegal
// values, hex forms, NULs and a tail, repeated to some kilobytes; and the
// flag words it is converted under.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/support/test_support.h"
#include "wuk-iconv/wuk_iconv.h"

inline Bytes threaded_corpus() {
    const Bytes block = concat({
        units({0x48, 0x69, 0x80, 0xFF, 0x40000041}),                      // ASCII, 8-bit, ignored bits
        units({0x10000021, 0x1000005F, 0x10000060}),                      // katakana, one unmapped
        units({0x30001222, 0x30001821, 0x300014A1, 0x30003F7E}),          // JIS X 0208, unmapped row 9
        units({0x20001821, 0x20001121, 0x20003F7E}),                      // JIS X 0212
        units({0x00004000, 0x30001020, 0xFFFFFFFF, 0x40000080}),          // illegal
        units({'I', 'L', '-', '-', '4', '1', 'N', 'I', '-', '-', 'A', '4'}),  // hex forms
        units({'I', 'L', '-', '-', '4', 'a'}),                            // not a form
        units({0, 0x40000000, 0x41}),                                     // NULs
    });
    Bytes corpus;
    for (int i = 0; i < 48; ++i) corpus.insert(corpus.end(), block.begin(), block.end());
    corpus.insert(corpus.end(), {0x41, 0x00});  // a two-byte tail
    return corpus;
}

inline const std::vector<int> kThreadedFlags = {
    0,
    FLAG_ILLEGAL_DISCARD,
    FLAG_REPLACE_INVALID,
    FLAG_ILLEGAL_REPLACE_HEX | FLAG_NON_IDENTICAL_REPLACE_HEX | FLAG_REPLACE_INVALID,
    FLAG_ILLEGAL_DISCARD | FLAG_NON_IDENTICAL_DISCARD,
    FLAG_ILLEGAL_DISCARD | FLAG_NON_IDENTICAL_TRANSLITERATE,
    FLAG_ILLEGAL_RESTORE_HEX | FLAG_NON_IDENTICAL_RESTORE_HEX | FLAG_ILLEGAL_DISCARD,
    FLAG_REPLACE_INVALID | FLAG_NON_IDENTICAL_REPLACE_HEX,
};
