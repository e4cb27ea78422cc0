// Command line of wuk_bench.
#include "bench_options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Turns the command line into BenchOptions in two steps: a loop takes the flags in any order, then
// the settings that depend on quick mode are applied. The help text goes to standard error for
// whatever the loop does not recognise, and parsing then fails.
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

bool parse_bench_options(int argc, char **argv, BenchOptions &options) {
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (std::strcmp(arg, "--quick") == 0) {
            options.quick = true;
        } else if (std::strcmp(arg, "--runs") == 0 && has_value) {
            // atoi gives 0 for text that does not start with a number, which the minimum of 5
            // below rejects unless --quick is set.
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
    // Done after the loop so that order does not matter: --runs 20 --quick and --quick --runs 20
    // both end with 1 run.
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
