// wuk_bench: times the module, the baseline loop and the peers over the
// corpora, one tab-separated row per measurement (see row_sink.h). The
// corpora are made once, before any timing; every row converts all of its
// corpus per run, and the rows of one corpus are timed round-robin.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/corpus.h"
#include "bench/from_utf16_rows.h"
#include "wuk-iconv/icv_host.h"
#include "bench/measure.h"
#include "bench/module_rows.h"
#include "bench/peers.h"
#include "bench/utf8_rows.h"

namespace {

// The corpora the way back is measured on, as UTF-16LE.
constexpr const char *kFromUtf16Corpora[] = {"edict", "kanji-kana"};

// From $WUK_ICONV_MODULE_DIR when set, else from this build's own tree, so
// that each preset's binary times its own modules.
bool load_module(icv_module &m, const char *from, const char *to) {
    const char *dir = std::getenv(ICV_HOST_DIR_ENV) != nullptr ? nullptr : WUK_BENCH_MODULE_DIR;
    char error[ICV_HOST_ERROR_MAX];
    if (icv_host_load(&m, dir, from, to, error, sizeof error) != 0) {
        std::fprintf(stderr, "wuk_bench: %s\n", error);
        return false;
    }
    return true;
}

void write_run_meta(RowSink &sink, const icv_module &m, const CorpusSet &set, const BenchOptions &options) {
    write_meta(sink, "module", m.path);
    write_meta(sink, "compiler", __VERSION__);
    write_meta(sink, "glibc", glibc_version());
    write_meta(sink, "icu", icu_version());
    write_meta(sink, "source", set.source);
    write_meta(sink, "skipped source bytes", std::to_string(set.skipped_bytes));
    write_meta(sink, "runs",
               std::to_string(options.runs) + " timed runs a row" + (options.warm_up ? " after a warm-up" : ", no warm-up"));
    write_meta(sink, "mode", options.quick ? "quick" : "full");
    for (const Corpus &c : set.corpora) write_corpus(sink, c);
}

void time_and_write(const std::vector<BenchRow> &rows, RowSink &sink, const BenchOptions &options) {
    // Result i belongs to row i, and nothing is written until the whole group is measured, so
    // output cannot disturb a timing.
    const std::vector<Timing> timings = time_rows(rows, options);
    for (size_t i = 0; i < rows.size(); ++i) write_row(sink, rows[i].key, rows[i].units, timings[i]);
}

// The way back over one clean corpus, its rows timed together: the text
// module alone, glibc's EUC-JP-MS and ICU, from the same UTF-16LE.
void from_utf16_rows(const icv_module &m, const icv_module &back, const Corpus &c, RowSink &sink,
                     const BenchOptions &options) {
    Utf16Scratch scratch(c, module_output(m, c));
    std::vector<BenchRow> rows;
    add_from_utf16_module_rows(back, scratch, rows);
    add_glibc_from_utf16_rows(scratch, rows);
    add_icu_from_utf16_rows(scratch, rows);
    time_and_write(rows, sink, options);
    write_meta(sink, "check " + scratch.group, from_utf16_check(back, scratch));
}

// Every row of one corpus, timed together.
void corpus_rows(const icv_module &m, const Corpus &c, RowSink &sink, const BenchOptions &options) {
    CorpusScratch scratch(c);
    std::vector<BenchRow> rows;
    if (c.faulty()) {
        add_module_fault_rows(m, scratch, rows);
        add_glibc_fault_rows(scratch, rows);
        add_icu_fault_rows(scratch, rows);
    } else {
        add_module_rows(m, scratch, rows);
        add_baseline_row(scratch, rows);
        add_kernel_rows(m, scratch, rows);
        add_floor_rows(scratch, rows);
        add_glibc_rows(scratch, rows);
        add_icu_rows(scratch, rows);
        add_utf8_encoder_rows(m, scratch, rows);
        add_in_cache_rows(m, scratch, rows);
        add_icu_in_cache_row(scratch, rows);
    }
    time_and_write(rows, sink, options);
    if (!c.faulty()) write_meta(sink, "check " + c.name, baseline_check(c, module_output(m, c)));
}

void open_close_rows(const icv_module &m, RowSink &sink, const BenchOptions &options) {
    std::vector<BenchRow> rows;
    add_module_open_close_row(m, options.open_close_pairs, rows);
    add_glibc_open_close_row(options.open_close_pairs, rows);
    add_icu_open_close_row(options.open_close_pairs, rows);
    time_and_write(rows, sink, options);
}

}  // namespace

int main(int argc, char **argv) {
    BenchOptions options;
    if (!parse_bench_options(argc, argv, options)) return 2;

    icv_module m, back;
    if (!load_module(m, ICV_HOST_EUCJP_WCHAR, ICV_HOST_UTF16LE) || !load_module(back, ICV_HOST_UTF16LE, ICV_HOST_EUCJP))
        return 1;
    auto make = reinterpret_cast<MakeProcessCode>(icv_host_symbol(&m, "__get_eucwchar"));
    if (make == nullptr) {
        std::fprintf(stderr, "wuk_bench: %s exports no __get_eucwchar\n", m.path);
        return 1;
    }

    CorpusSet set;
    std::string error;
    if (!build_corpora(options, make, set, error)) {
        std::fprintf(stderr, "wuk_bench: %s\n", error.c_str());
        return 1;
    }

    RowSink sink{stdout, build_name()};
    if (!options.tsv_path.empty()) {
        sink.out = std::fopen(options.tsv_path.c_str(), "w");
        if (sink.out == nullptr) {
            std::perror(options.tsv_path.c_str());
            return 1;
        }
    }
    std::fprintf(stderr, "wuk_bench %s: %s\n", sink.build.c_str(), set.source.c_str());
    write_run_meta(sink, m, set, options);
    for (const Corpus &c : set.corpora) {
        corpus_rows(m, c, sink, options);
        for (const char *name : kFromUtf16Corpora)
            if (c.name == name) from_utf16_rows(m, back, c, sink, options);
    }
    open_close_rows(m, sink, options);

    if (sink.out != stdout) std::fclose(sink.out);
    icv_host_unload(&back);
    icv_host_unload(&m);
    return 0;
}
