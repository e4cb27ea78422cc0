// The benchmark's texts and the error behaviours the faulty one runs under.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "wuk-iconv/wuk_iconv.h"

struct BenchOptions;

// The benchmark's texts. Each is held twice, both built once before any
// timing: as EUC-JP bytes, which the peers read, and as eucJP process code
// (one 4-byte little-endian value per character, made by the module's own
// __get_eucwchar), which the module and the baseline read.
using MakeProcessCode = wchar_t (*)(int code_set, uint8_t first, uint8_t second);

struct Corpus {
    std::string name;         // the table's key
    std::string description;  // one line for the report
    std::vector<uint8_t> euc;
    std::vector<uint32_t> code;
    size_t unmapped = 0;  // injected cells without a character
    size_t illegal = 0;   // injected values of no code set

    size_t chars() const { return code.size(); }
    bool faulty() const { return unmapped + illegal != 0; }
    const uint8_t *code_bytes() const { return reinterpret_cast<const uint8_t *>(code.data()); }
    size_t code_size() const { return code.size() * sizeof(uint32_t); }
};

struct CorpusSet {
    std::vector<Corpus> corpora;  // edict, kanji-kana, ascii, faulty
    std::string source;           // where the text came from
    size_t skipped_bytes = 0;     // source bytes that start no EUC-JP character
};

// Builds the four corpora from edict: all of it, its non-ASCII characters,
// its ASCII characters, and all of it with 1% of the characters replaced by
// unmapped JIS X 0208 row-9 cells and 1% by illegal values. A quick run reads
// only the first options.quick_bytes bytes, and without the file falls back
// to a generated text of the same kind; a full run then fails with error set.
bool build_corpora(const BenchOptions &options, MakeProcessCode make, CorpusSet &set, std::string &error);

// The error behaviours the faulty corpus is converted under. Each handles
// illegal values somehow: with flags 0 the first one would stop the run.
struct FaultBehaviour {
    const char *name;
    int flags;
};

inline constexpr FaultBehaviour kFaultBehaviours[] = {
    {"discard", FLAG_ILLEGAL_DISCARD},
    {"replace-invalid", FLAG_REPLACE_INVALID},
    {"hex", FLAG_ILLEGAL_REPLACE_HEX},
    {"discard + NI discard", FLAG_ILLEGAL_DISCARD | FLAG_NON_IDENTICAL_DISCARD},
    {"hex + NI hex", FLAG_ILLEGAL_REPLACE_HEX | FLAG_NON_IDENTICAL_REPLACE_HEX},
    {"replace-invalid + NI translit", FLAG_REPLACE_INVALID | FLAG_NON_IDENTICAL_TRANSLITERATE},
};

// The peers' nearest behaviours: glibc's //IGNORE drops what it cannot
// convert, ICU's default callback substitutes.
inline constexpr const FaultBehaviour &kDiscardBehaviour = kFaultBehaviours[0];
inline constexpr const FaultBehaviour &kReplaceBehaviour = kFaultBehaviours[1];

// The table group of a behaviour: "faulty, hex 0x0200".
inline std::string fault_group(const FaultBehaviour &b) {
    char flags[16];
    std::snprintf(flags, sizeof flags, " 0x%04X", static_cast<unsigned>(b.flags));
    return std::string("faulty, ") + b.name + flags;
}

// Where a peer's calls split EUC-JP text: after every k characters, so each
// call gets whole characters, as the module's calls get whole values.
// Byte offsets 0, end of character k, 2k, ..., text size.
std::vector<uint32_t> euc_chunk_cuts(const std::vector<uint8_t> &euc, size_t chars_per_call);

// The in-cache case: the first kInCacheChars characters of a corpus,
// converted again and again from the same buffer, repeats times, so that
// about as many characters are converted as in one pass over the corpus.
inline constexpr size_t kInCacheChars = 16384;
struct InCacheSlice {
    size_t chars;      // at most kInCacheChars
    size_t euc_bytes;  // the same characters as EUC-JP bytes
    size_t repeats;
    size_t units() const { return chars * repeats; }
};
InCacheSlice in_cache_slice(const Corpus &c);
