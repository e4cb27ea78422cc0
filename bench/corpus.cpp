// The benchmark's texts, split from edict character by character, and the
// character boundaries of EUC-JP text, found before any timing.
#include "bench/corpus.h"

#include <cstdio>

#include "wuk-iconv/eucjp_text.h"
#include "bench/measure.h"

// The benchmark's texts, split from edict character by character.
namespace {

// Where in every 100 characters the faulty text has its two faults.
constexpr size_t kFaultPeriod = 100;
constexpr size_t kUnmappedAt = 37;
constexpr size_t kIllegalAt = 87;

// JIS X 0208 row 9 has no character: EUC A9 A1-FE.
constexpr uint8_t kUnmappedRow = 0xA9;
// Process-code values that belong to no code set: code set 1 with empty
// fields, and code set 0 with a stray middle field. The peers see the byte
// FF instead, which starts no EUC-JP character.
constexpr uint32_t kIllegalValues[2] = {0x30000000, 0x00000100};
constexpr uint8_t kIllegalByte = 0xFF;

bool read_file(const std::string &path, size_t limit, std::vector<uint8_t> &bytes) {
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    uint8_t buffer[1 << 16];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        bytes.insert(bytes.end(), buffer, buffer + n);
        if (limit != 0 && bytes.size() >= limit) break;
    }
    std::fclose(f);
    if (limit != 0 && bytes.size() > limit) bytes.resize(limit);
    return true;
}

// A stand-in with edict's shape for smoke runs on machines without it:
// lines of kana and kanji (JIS X 0208 rows 4, 5 and 16-47) followed by an
// ASCII gloss. Deterministic.
std::vector<uint8_t> generated_text(size_t size) {
    std::vector<uint8_t> text;
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    while (text.size() < size) {
        for (uint32_t i = 0, n = 2 + next(4); i < n; ++i) {
            const uint8_t row = static_cast<uint8_t>(next(3) == 0 ? 0xA4 + next(2) : 0xB0 + next(32));
            // Cells with a character: 83 in row 4, 86 in row 5, 51 in row 47.
            const uint32_t cells = row == 0xA4 ? 83 : row == 0xA5 ? 86 : row == 0xCF ? 51 : 94;
            text.push_back(row);
            text.push_back(static_cast<uint8_t>(0xA1 + next(cells)));
        }
        const char gloss[] = " /(n) a word of the dictionary/\n";
        text.insert(text.end(), gloss, gloss + sizeof gloss - 1);
    }
    return text;
}

void append(Corpus &c, const unsigned char *bytes, size_t length, uint32_t value) {
    c.euc.insert(c.euc.end(), bytes, bytes + length);
    c.code.push_back(value);
}

uint32_t process_code(MakeProcessCode make, const eucjp_char &ch) {
    return static_cast<uint32_t>(make(ch.code_set, ch.first, ch.second));
}

}  // namespace

bool build_corpora(const BenchOptions &options, MakeProcessCode make, CorpusSet &set, std::string &error) {
    std::vector<uint8_t> text;
    const size_t limit = options.quick ? options.quick_bytes : 0;
    if (read_file(options.edict_path, limit, text)) {
        set.source = options.edict_path;
        if (limit != 0) set.source += " (first " + std::to_string(text.size()) + " bytes)";
    } else if (options.quick) {
        text = generated_text(options.quick_bytes);
        set.source = "generated stand-in text (" + options.edict_path + " not readable)";
    } else {
        error = options.edict_path + ": cannot read the edict dictionary (apt-get install edict, or pass --edict FILE)";
        return false;
    }

    Corpus edict{"edict", "edict dictionary, EUC-JP: ASCII glosses and kanji/kana headwords interleaved", {}, {}};
    Corpus kanji{"kanji-kana", "the non-ASCII characters of edict, in order", {}, {}};
    Corpus ascii{"ascii", "the ASCII characters of edict, in order", {}, {}};
    Corpus faulty{"faulty", "edict with 1% of characters replaced by unmapped cells (EUC A9xx) and 1% by illegal values", {}, {}};
    edict.euc.reserve(text.size());
    edict.code.reserve(text.size());
    faulty.euc.reserve(text.size());
    faulty.code.reserve(text.size());

    size_t index = 0;
    for (size_t at = 0; at < text.size();) {
        eucjp_char ch;
        const int length = eucjp_next_char(text.data() + at, text.size() - at, &ch);
        if (length == EUCJP_NEED_MORE) break;
        if (length == EUCJP_INVALID) {
            ++set.skipped_bytes;
            ++at;
            continue;
        }
        const unsigned char *bytes = text.data() + at;
        const uint32_t value = process_code(make, ch);
        append(edict, bytes, ch.length, value);
        append(ch.code_set == 0 ? ascii : kanji, bytes, ch.length, value);

        const size_t slot = index % kFaultPeriod;
        if (slot == kUnmappedAt) {
            const uint8_t cell = static_cast<uint8_t>(0xA1 + faulty.unmapped % 94);
            const unsigned char cell_bytes[2] = {kUnmappedRow, cell};
            append(faulty, cell_bytes, 2, static_cast<uint32_t>(make(1, kUnmappedRow, cell)));
            ++faulty.unmapped;
        } else if (slot == kIllegalAt) {
            append(faulty, &kIllegalByte, 1, kIllegalValues[faulty.illegal % 2]);
            ++faulty.illegal;
        } else {
            append(faulty, bytes, ch.length, value);
        }
        at += ch.length;
        ++index;
    }

    set.corpora.push_back(std::move(edict));
    set.corpora.push_back(std::move(kanji));
    set.corpora.push_back(std::move(ascii));
    set.corpora.push_back(std::move(faulty));
    for (const Corpus &c : set.corpora) {
        if (c.chars() == 0) {
            error = "corpus " + c.name + " is empty (source: " + set.source + ")";
            return false;
        }
    }
    return true;
}

// Character boundaries of EUC-JP text, found before any timing.
std::vector<uint32_t> euc_chunk_cuts(const std::vector<uint8_t> &euc, size_t chars_per_call) {
    std::vector<uint32_t> cuts{0};
    size_t in_chunk = 0;
    for (size_t at = 0; at < euc.size();) {
        eucjp_char ch;
        const int length = eucjp_next_char(euc.data() + at, euc.size() - at, &ch);
        // A byte that starts no character (a fault of the faulty text) is a
        // character of its own for the peers.
        at += length > 0 ? static_cast<size_t>(length) : 1;
        if (++in_chunk == chars_per_call) {
            cuts.push_back(static_cast<uint32_t>(at));
            in_chunk = 0;
        }
    }
    if (cuts.back() != euc.size()) cuts.push_back(static_cast<uint32_t>(euc.size()));
    return cuts;
}

InCacheSlice in_cache_slice(const Corpus &c) {
    const size_t chars = c.chars() < kInCacheChars ? c.chars() : kInCacheChars;
    const std::vector<uint32_t> cuts = euc_chunk_cuts(c.euc, chars);
    return {chars, cuts.size() > 1 ? cuts[1] : 0, chars == 0 ? 0 : c.chars() / chars};
}
