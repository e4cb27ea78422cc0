// ICU ucnv rows, where an ICU of this word size links; elsewhere the rows
// are left out of the build.
#include "bench/peers.h"

#if WUK_BENCH_HAVE_ICU

#include <unicode/ucnv.h>
#include <unicode/uversion.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "bench/from_utf16_rows.h"


namespace {

// Times ICU's converter for this code page in both directions, and the cost of opening and closing
// it. Each conversion row opens one converter when it is made and uses it for all its runs,
// writing to the scratch buffer from the start each time; any ICU failure ends the process. Where
// WUK_BENCH_HAVE_ICU is not set, the same functions exist with empty bodies, so callers need no
// condition of their own.
constexpr const char *kConverter = "ibm-33722";

UConverter *open_or_exit() {
    // ICU functions read the error code as well as write it and do nothing if it already holds a
    // failure, so it must start as U_ZERO_ERROR.
    UErrorCode error = U_ZERO_ERROR;
    UConverter *cnv = ucnv_open(kConverter, &error);
    if (U_FAILURE(error)) {
        std::fprintf(stderr, "wuk_bench: ucnv_open(%s): %s\n", kConverter, u_errorName(error));
        std::exit(1);
    }
    return cnv;
}

std::shared_ptr<UConverter> converter() { return std::shared_ptr<UConverter>(open_or_exit(), ucnv_close); }

void check(UErrorCode error, const char *what) {
    // U_FAILURE is false for warnings, so a result that fills the buffer exactly, with no room for
    // the terminating zero, still passes.
    if (U_FAILURE(error)) {
        std::fprintf(stderr, "wuk_bench: %s: %s\n", what, u_errorName(error));
        std::exit(1);
    }
}

UChar *target_of(CorpusScratch &s) { return reinterpret_cast<UChar *>(s.out.data()); }
// ICU counts capacity in UChars, not bytes: a buffer of 1000 bytes gives 500.
int32_t capacity_of(CorpusScratch &s) { return static_cast<int32_t>(s.out.size() / sizeof(UChar)); }

BenchRow one_call_row(CorpusScratch &s, const RowKey &key) {
    std::shared_ptr<UConverter> cnv = converter();
    return {key, s.corpus.chars(), [&s, cnv] {
                UErrorCode error = U_ZERO_ERROR;
                // ucnv_toUChars resets the converter itself and treats the input as complete, so
                // this row needs no reset of its own, unlike one_char_row.
                ucnv_toUChars(cnv.get(), target_of(s), capacity_of(s),
                              reinterpret_cast<const char *>(s.corpus.euc.data()),
                              static_cast<int32_t>(s.corpus.euc.size()), &error);
                // Output that does not fit is a failure code too, so a buffer that is too small
                // ends the run here.
                check(error, "ucnv_toUChars");
            }};
}

// One ucnv_toUnicode call per character, flushing with the last.
BenchRow one_char_row(CorpusScratch &s, const RowKey &key) {
    std::shared_ptr<UConverter> cnv = converter();
    const std::vector<uint32_t> *cuts = &s.cuts_of_one_char();
    return {key, s.corpus.chars(), [&s, cnv, cuts] {
                // The converter is kept between runs, so state from the last one is cleared first.
                ucnv_resetToUnicode(cnv.get());
                const char *text = reinterpret_cast<const char *>(s.corpus.euc.data());
                UChar *target = target_of(s);
                // The limit stays fixed while ucnv_toUnicode moves target on from call to call.
                UChar *const target_limit = target + capacity_of(s);
                // n + 1 cuts bound n pieces. The list must not be empty, or the subtraction would
                // wrap.
                const size_t pieces = cuts->size() - 1;
                for (size_t i = 0; i < pieces; ++i) {
                    // The call moves source, so it is set again from the cuts for every piece.
                    const char *source = text + (*cuts)[i];
                    UErrorCode error = U_ZERO_ERROR;
                    // The flush argument is true only for the last piece. It tells ICU that no
                    // more input follows, so an incomplete character at the end is not kept
                    // waiting for more bytes.
                    ucnv_toUnicode(cnv.get(), &target, target_limit, &source, text + (*cuts)[i + 1], nullptr,
                                   i + 1 == pieces, &error);
                    check(error, "ucnv_toUnicode");
                }
            }};
}

}  // namespace

void add_icu_rows(CorpusScratch &s, std::vector<BenchRow> &rows) {
    const std::string &group = s.corpus.name;
    rows.push_back(one_call_row(s, {group, 20, "icu:ibm-33722", 0, "ICU ucnv_toUChars ibm-33722, one call"}));
    rows.push_back(one_char_row(s, {group, 21, "icu:ibm-33722", 1, "ICU ucnv_toUnicode ibm-33722, 1 char/call"}));
}

void add_icu_fault_rows(CorpusScratch &s, std::vector<BenchRow> &rows) {
    // The row is built as for clean text. No callback is set, and ICU's default one writes a
    // substitution character for a bad sequence instead of failing, so the error check lets the
    // run finish.
    rows.push_back(one_call_row(
        s, {fault_group(kReplaceBehaviour), 20, "icu:ibm-33722", 0, "ICU ucnv_toUChars ibm-33722 (substitute), one call"}));
}

void add_icu_in_cache_row(CorpusScratch &s, std::vector<BenchRow> &rows) {
    const InCacheSlice slice = in_cache_slice(s.corpus);
    // One converter serves all repeats, so opening it is not part of the time.
    std::shared_ptr<UConverter> cnv = converter();
    rows.push_back({{s.corpus.name, 57, "icu:ibm-33722", static_cast<int>(kInCacheChars),
                     "in cache: ICU ucnv_toUChars ibm-33722, 16 K chars/call"},
                    slice.units(), [&s, cnv, slice] {
                        for (size_t r = 0; r < slice.repeats; ++r) {
                            UErrorCode error = U_ZERO_ERROR;
                            // Each repeat starts at the beginning of the text and of the buffer,
                            // so the same memory is used again. The length is euc_bytes, since
                            // EUC-JP characters differ in size and slice.chars would not give it.
                            ucnv_toUChars(cnv.get(), target_of(s), capacity_of(s),
                                          reinterpret_cast<const char *>(s.corpus.euc.data()),
                                          static_cast<int32_t>(slice.euc_bytes), &error);
                            check(error, "ucnv_toUChars");
                        }
                    }});
}

void add_icu_open_close_row(int pairs, std::vector<BenchRow> &rows) {
    rows.push_back({{"open+close", 20, "icu:ibm-33722", -1, "ICU ucnv_open + ucnv_close (ibm-33722)"},
                    static_cast<size_t>(pairs), [pairs] {
                        // open_or_exit tests each open, so a failed one cannot pass as a fast
                        // pair.
                        for (int i = 0; i < pairs; ++i) ucnv_close(open_or_exit());
                    }});
}

void add_icu_from_utf16_rows(Utf16Scratch &s, std::vector<BenchRow> &rows) {
    std::shared_ptr<UConverter> cnv = converter();
    rows.push_back({{s.group, 20, "icu:ibm-33722", 0, "ICU ucnv_fromUChars ibm-33722, one call"}, s.corpus.chars(),
                    [&s, cnv] {
                        UErrorCode error = U_ZERO_ERROR;
                        // The units change sides in this direction: the capacity is in bytes,
                        // while the source length is in UChars, so 1000 bytes of UTF-16 are passed
                        // as 500.
                        ucnv_fromUChars(cnv.get(), reinterpret_cast<char *>(s.out.data()),
                                        static_cast<int32_t>(s.out.size()),
                                        reinterpret_cast<const UChar *>(s.utf16.data()),
                                        static_cast<int32_t>(s.utf16.size() / sizeof(UChar)), &error);
                        check(error, "ucnv_fromUChars");
                    }});
}

// The macro comes from the ICU headers, so this is the version the program was compiled against.
std::string icu_version() { return U_ICU_VERSION; }

#else

// With no rows added here, orders 20, 21 and 57 stay unused and the other rows keep theirs.
void add_icu_rows(CorpusScratch &, std::vector<BenchRow> &) {}
void add_icu_fault_rows(CorpusScratch &, std::vector<BenchRow> &) {}
void add_icu_in_cache_row(CorpusScratch &, std::vector<BenchRow> &) {}
void add_icu_open_close_row(int, std::vector<BenchRow> &) {}
void add_icu_from_utf16_rows(Utf16Scratch &, std::vector<BenchRow> &) {}
std::string icu_version() { return "not built"; }

#endif
