// glibc iconv(3) rows.
#include "bench/peers.h"

#include <gnu/libc-version.h>
#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "bench/from_utf16_rows.h"

namespace {

// Times glibc's iconv on the corpus text, from EUC-JP to UTF-16LE and back, and the cost of
// opening and closing a descriptor. Conversion rows open their descriptor, and find their
// character cuts if they need them, when they are made; the timed closure then resets the
// descriptor and fills the scratch buffer from its start. The closures refer to the scratch
// object, which must outlive the rows. Failures end the process instead of leaving a row with a
// meaningless time.
constexpr const char *kTarget = "UTF-16LE";
// glibc reads the error suffix from the target name.
constexpr const char *kTargetIgnoring = "UTF-16LE//IGNORE";

iconv_t open_or_exit(const char *from, bool ignore = false) {
    const char *to = ignore ? kTargetIgnoring : kTarget;
    iconv_t cd = iconv_open(to, from);
    // iconv_open signals failure with -1 cast to iconv_t, not with null.
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        std::fprintf(stderr, "wuk_bench: iconv_open(%s, %s): %s\n", to, from, std::strerror(errno));
        std::exit(1);
    }
    return cd;
}

// Output position and room left, moved on together by iconv and shared by all pieces of one run,
// so the pieces land one after another.
struct Output {
    char *at;
    size_t left;
};

// Converts n bytes in one iconv() call. With //IGNORE glibc skips what it
// cannot convert and still answers EILSEQ, possibly before the end: go on
// while it makes progress.
void convert_piece(iconv_t cd, const uint8_t *in, size_t n, Output &out, bool ignore) {
    char *inp = const_cast<char *>(reinterpret_cast<const char *>(in));
    size_t inleft = n;
    while (inleft > 0) {
        const size_t before = inleft;
        // Success with input left over does not count as done.
        if (iconv(cd, &inp, &inleft, &out.at, &out.left) != static_cast<size_t>(-1) && inleft == 0) return;
        // The progress test prevents an endless loop on a byte that iconv refuses without moving
        // past it. If EILSEQ comes with all input taken, the loop condition ends the loop.
        if (ignore && errno == EILSEQ && inleft < before) continue;
        std::fprintf(stderr, "wuk_bench: glibc iconv stopped %zu bytes before the end of a piece: %s\n", inleft,
                     std::strerror(errno));
        std::exit(1);
    }
}

// The whole text in one call (cuts null) or in the pieces between cuts.
void convert(iconv_t cd, CorpusScratch &s, const std::vector<uint32_t> *cuts, bool ignore) {
    // A call with null buffers puts the descriptor back in its initial state, as it is used again
    // for every run.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    Output o{reinterpret_cast<char *>(s.out.data()), s.out.size()};
    const std::vector<uint8_t> &euc = s.corpus.euc;
    if (cuts == nullptr) {
        convert_piece(cd, euc.data(), euc.size(), o, ignore);
        return;
    }
    // n + 1 cuts bound n pieces: cuts 0, 2, 3 give one piece of 2 bytes and one of 1 byte.
    for (size_t i = 0; i + 1 < cuts->size(); ++i)
        convert_piece(cd, euc.data() + (*cuts)[i], (*cuts)[i + 1] - (*cuts)[i], o, ignore);
}

BenchRow conversion_row(CorpusScratch &s, const RowKey &key, const char *from, bool ignore) {
    // glibc's iconv_t is a void pointer, so a shared_ptr<void> can own it, with iconv_close as its
    // deleter.
    std::shared_ptr<void> cd(open_or_exit(from, ignore), iconv_close);
    // Asking for the cuts here keeps the work of making them out of the timing. Only a value of 1
    // selects pieces; any other gives one call.
    const std::vector<uint32_t> *cuts = key.chars_per_call == 1 ? &s.cuts_of_one_char() : nullptr;
    return {key, s.corpus.chars(), [&s, cd, cuts, ignore] { convert(cd.get(), s, cuts, ignore); }};
}

}  // namespace

void add_glibc_rows(CorpusScratch &s, std::vector<BenchRow> &rows) {
    const std::string &group = s.corpus.name;
    rows.push_back(conversion_row(s, {group, 10, "glibc:EUC-JP", 0, "glibc iconv EUC-JP, one call"}, "EUC-JP", false));
    rows.push_back(
        conversion_row(s, {group, 11, "glibc:EUC-JP-MS", 0, "glibc iconv EUC-JP-MS, one call"}, "EUC-JP-MS", false));
    rows.push_back(conversion_row(s, {group, 12, "glibc:EUC-JP", 1, "glibc iconv EUC-JP, 1 char/call"}, "EUC-JP", false));
}

void add_glibc_fault_rows(CorpusScratch &s, std::vector<BenchRow> &rows) {
    const std::string group = fault_group(kDiscardBehaviour);
    rows.push_back(conversion_row(s, {group, 10, "glibc:EUC-JP", 0, "glibc iconv EUC-JP to UTF-16LE//IGNORE, one call"},
                                  "EUC-JP", true));
    rows.push_back(conversion_row(
        s, {group, 11, "glibc:EUC-JP-MS", 0, "glibc iconv EUC-JP-MS to UTF-16LE//IGNORE, one call"}, "EUC-JP-MS", true));
}

void add_glibc_open_close_row(int pairs, std::vector<BenchRow> &rows) {
    rows.push_back({{"open+close", 10, "glibc:EUC-JP", -1, "glibc iconv_open + iconv_close (EUC-JP)"},
                    static_cast<size_t>(pairs), [pairs] {
                        for (int i = 0; i < pairs; ++i) iconv_close(open_or_exit("EUC-JP"));
                    }});
}

void add_glibc_from_utf16_rows(Utf16Scratch &s, std::vector<BenchRow> &rows) {
    // open_or_exit converts to UTF-16LE only, so this direction opens its descriptor itself.
    iconv_t opened = iconv_open("EUC-JP-MS", kTarget);
    if (opened == reinterpret_cast<iconv_t>(-1)) {
        std::fprintf(stderr, "wuk_bench: iconv_open(EUC-JP-MS, %s): %s\n", kTarget, std::strerror(errno));
        std::exit(1);
    }
    std::shared_ptr<void> cd(opened, iconv_close);
    rows.push_back({{s.group, 11, "glibc:EUC-JP-MS", 0, "glibc iconv UTF-16LE to EUC-JP-MS, one call"},
                    s.corpus.chars(), [&s, cd] {
                        iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
                        Output o{reinterpret_cast<char *>(s.out.data()), s.out.size()};
                        // Without ignore, a character that EUC-JP-MS cannot hold ends the
                        // benchmark.
                        convert_piece(cd.get(), s.utf16.data(), s.utf16.size(), o, false);
                    }});
}

const char *glibc_version() { return gnu_get_libc_version(); }
