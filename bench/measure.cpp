// Command line, scratch shared by the rows of one corpus, round-robin timing,
// tab-separated rows with progress on standard error.
#include "bench/measure.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Command line of wuk_bench.
namespace {

void usage(const char *program) {
    std::fprintf(stderr,
                 "usage: %s [--quick] [--runs N] [--tsv FILE] [--edict FILE]\n"
                 "  --quick       small corpora, one run, no warm-up (smoke run; times mean little)\n"
                 "  --runs N      timed runs per row after one warm-up run (default 11, at least 5\n"
                 "                unless --quick); the median is reported\n"
                 "  --tsv FILE    write the rows there instead of standard output\n"
                 "  --edict FILE  the EUC-JP edict dictionary (default /usr/share/edict/edict)\n"
                 "The module is loaded from $WUK_ICONV_MODULE_DIR, else from this build's modules/.\n",
                 program);
}

}  // namespace

// Flags may come in any order, because the limits on runs are applied only after the whole line is
// read. A flag that lacks its value, such as a trailing --runs, matches no branch and ends in the
// usage text.
bool parse_bench_options(int argc, char **argv, BenchOptions &options) {
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (std::strcmp(arg, "--quick") == 0) {
            options.quick = true;
        } else if (std::strcmp(arg, "--runs") == 0 && has_value) {
            // Text that is not a number gives 0, which the minimum of 5 below rejects in a full
            // run.
            options.runs = std::atoi(argv[++i]);
        } else if (std::strcmp(arg, "--tsv") == 0 && has_value) {
            options.tsv_path = argv[++i];
        } else if (std::strcmp(arg, "--edict") == 0 && has_value) {
            options.edict_path = argv[++i];
        } else {
            usage(argv[0]);
            return false;
        }
    }
    // Quick mode wins over --runs wherever the two stand: "--quick --runs 20" still times one run.
    if (options.quick) {
        options.runs = 1;
        options.warm_up = false;
        options.open_close_pairs = 1000;
    } else if (options.runs < 5) {
        std::fprintf(stderr, "--runs: at least 5 timed runs for a median worth reporting\n");
        return false;
    }
    return true;
}

// Scratch shared by the rows of one corpus.
namespace {

// UTF-16 is at most 4 bytes a character here; a hex form of each byte of a
// fault takes 4 x 12 bytes; a peer may write one substitute per input byte.
size_t room_for(const Corpus &c) {
    // For 100 characters with 2 faults in 199 EUC-JP bytes the first bound is 400 + 128 = 528, the
    // second 398, so the buffer gets 528 + 64 = 592 bytes. The second bound wins on clean text
    // made mostly of 3-byte characters, at 6 bytes against 4.
    return std::max(4 * c.chars() + 64 * (c.unmapped + c.illegal), 2 * c.euc.size()) + 64;
}

}  // namespace

// Only a reference to the corpus is kept, so the corpus must outlive the scratch.
CorpusScratch::CorpusScratch(const Corpus &c) : corpus(c), out(room_for(c)) {}

const std::vector<uint32_t> &CorpusScratch::cuts_of_one_char() {
    // Empty can only mean not yet made, since euc_chunk_cuts returns at least the offset 0 even
    // for empty text.
    if (single_char_cuts.empty()) single_char_cuts = euc_chunk_cuts(corpus.euc, 1);
    return single_char_cuts;
}

// Round-robin timing.
namespace {

// Takes its own copy because it sorts. It needs at least one sample, which parse_bench_options
// ensures by leaving runs at 1 or at least 5.
Timing summarize(std::vector<double> ns) {
    std::sort(ns.begin(), ns.end());
    const size_t n = ns.size();
    Timing t;
    // With 11 samples this is ns[5]; with 6 it is the mean of ns[2] and ns[3].
    t.median_ns = n % 2 == 1 ? ns[n / 2] : (ns[n / 2 - 1] + ns[n / 2]) / 2;
    t.min_ns = ns.front();
    t.runs = static_cast<int>(n);
    return t;
}

}  // namespace

// Timings come back in the order of rows; the caller pairs them by index.
std::vector<Timing> time_rows(const std::vector<BenchRow> &rows, const BenchOptions &options) {
    if (options.warm_up)
        for (const BenchRow &row : rows) row.run();
    std::vector<std::vector<double>> ns(rows.size());
    // The rounds are the outer loop so that a slow spell of the machine is spread over the rows
    // instead of falling on all samples of one.
    for (int round = 0; round < options.runs; ++round) {
        for (size_t i = 0; i < rows.size(); ++i) {
            const auto start = std::chrono::steady_clock::now();
            rows[i].run();
            const auto stop = std::chrono::steady_clock::now();
            ns[i].push_back(std::chrono::duration<double, std::nano>(stop - start).count());
        }
    }
    std::vector<Timing> timings;
    for (std::vector<double> &samples : ns) timings.push_back(summarize(std::move(samples)));
    return timings;
}

// Tab-separated rows, progress on standard error.
const char *build_name() { return sizeof(void *) == 4 ? "i386" : "x86_64"; }

// The table gets nanoseconds for the whole run together with the units; only the progress line
// divides. A median of 2,000,000 ns over 100,000 units shows as 20.00 there, and zero units show
// as 0.00.
void write_row(RowSink &sink, const RowKey &key, size_t units, const Timing &t) {
    std::fprintf(sink.out, "row\t%s\t%s\t%d\t%s\t%d\t%zu\t%.0f\t%.0f\t%d\t%s\n", sink.build.c_str(), key.group.c_str(),
                 key.order, key.kind.c_str(), key.chars_per_call, units, t.median_ns, t.min_ns, t.runs,
                 key.label.c_str());
    // Flushed row by row, so that rows already timed survive if a later one crashes.
    std::fflush(sink.out);
    std::fprintf(stderr, "  %-6s %-28s %-48s %9.2f ns/unit\n", sink.build.c_str(), key.group.c_str(),
                 key.label.c_str(), units ? t.median_ns / static_cast<double>(units) : 0.0);
}

void write_corpus(RowSink &sink, const Corpus &c) {
    std::fprintf(sink.out, "corpus\t%s\t%s\t%zu\t%zu\t%zu\t%zu\t%s\n", sink.build.c_str(), c.name.c_str(), c.chars(),
                 c.euc.size(), c.unmapped, c.illegal, c.description.c_str());
}

// Values are written unescaped, so a tab or newline in one would break the columns.
void write_meta(RowSink &sink, const std::string &key, const std::string &value) {
    std::fprintf(sink.out, "meta\t%s\t%s\t%s\n", sink.build.c_str(), key.c_str(), value.c_str());
}
