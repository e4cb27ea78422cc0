// Rows of the text module of the way back, and the check of its output.
#include "bench/from_utf16_rows.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Room for any row's output: at most 3 bytes of EUC-JP text for each
// 2-byte UTF-16 unit.
size_t room_for(const std::vector<uint8_t> &utf16) { return 2 * utf16.size() + 64; }

// One call over the whole text; any failure ends the benchmark, since its
// times would mean nothing. Returns the bytes written.
size_t convert(const icv_module &m, icv_state *cd, const std::vector<uint8_t> &in, std::vector<uint8_t> &out) {
    char *inp = const_cast<char *>(reinterpret_cast<const char *>(in.data()));
    size_t inleft = in.size();
    char *outp = reinterpret_cast<char *>(out.data());
    size_t outleft = out.size();
    if (m.iconv(cd, &inp, &inleft, &outp, &outleft) == static_cast<size_t>(-1) || inleft != 0) {
        std::fprintf(stderr, "wuk_bench: %s stopped %zu bytes before the end: %s\n", m.path, inleft,
                     std::strerror(errno));
        std::exit(1);
    }
    return out.size() - outleft;
}

std::shared_ptr<icv_state> descriptor(const icv_module &m) {
    icv_state *cd = m.open_attr(0, nullptr);
    if (cd == ICV_OPEN_FAILED) {
        std::fprintf(stderr, "wuk_bench: %s: _icv_open_attr(0) failed: %s\n", m.path, std::strerror(errno));
        std::exit(1);
    }
    return std::shared_ptr<icv_state>(cd, [&m](icv_state *d) { m.close(d); });
}

}  // namespace

Utf16Scratch::Utf16Scratch(const Corpus &c, std::vector<uint8_t> text)
    : corpus(c), group(c.name + ", from UTF-16LE"), utf16(std::move(text)), out(room_for(utf16)) {}

void add_from_utf16_module_rows(const icv_module &back, Utf16Scratch &s, std::vector<BenchRow> &rows) {
    std::shared_ptr<icv_state> cd = descriptor(back);
    const RowKey key{s.group, 0, "module", 0, "module UTF-16LE_TO_eucJP _icv_iconv, one call"};
    rows.push_back({key, s.corpus.chars(), [&back, &s, cd] { convert(back, cd.get(), s.utf16, s.out); }});
}

std::string from_utf16_check(const icv_module &back, const Utf16Scratch &s) {
    std::vector<uint8_t> out(room_for(s.utf16));
    out.resize(convert(back, descriptor(back).get(), s.utf16, out));
    if (out == s.corpus.euc) return "module output equals the corpus's EUC-JP text";
    size_t same = 0;
    while (same < out.size() && same < s.corpus.euc.size() && out[same] == s.corpus.euc[same]) ++same;
    return "module output differs from the corpus's EUC-JP text from byte " + std::to_string(same) + " (" +
           std::to_string(out.size()) + " vs " + std::to_string(s.corpus.euc.size()) + " bytes): another cell chosen";
}
