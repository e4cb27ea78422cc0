// wuk_bench_table: merges the rows of wuk_bench runs (one file per build)
// into one report, printed and optionally written as a Markdown file.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/table.h"

int main(int argc, char **argv) {
    std::string markdown_path;
    std::string note;
    std::vector<std::string> inputs;
    for (int i = 1; i < argc; ++i) {
        // An option given last, without its value, fails the i + 1 test and falls through to the
        // usage message. An input path starting with a dash is refused the same way.
        if (std::strcmp(argv[i], "--markdown") == 0 && i + 1 < argc) {
            markdown_path = argv[++i];
        } else if (std::strcmp(argv[i], "--note") == 0 && i + 1 < argc) {
            note = argv[++i];
        } else if (argv[i][0] == '-') {
            std::fprintf(stderr, "usage: %s [--markdown FILE] [--note TEXT] ROWS.tsv...\n", argv[0]);
            return 2;
        } else {
            inputs.push_back(argv[i]);
        }
    }
    if (inputs.empty()) {
        std::fprintf(stderr, "%s: no input files\n", argv[0]);
        return 2;
    }

    // One Results takes all files, because the report's ratios cross builds. The order of the
    // arguments sets the order of groups and builds.
    Results results;
    for (const std::string &path : inputs) {
        std::string error;
        if (!read_results(path, results, error)) {
            std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
            return 1;
        }
    }
    const std::string report = render_report(results, read_machine_info(), note);
    // Printed before the file is opened, so the report is not lost if writing it fails.
    std::fputs(report.c_str(), stdout);
    if (!markdown_path.empty()) {
        std::FILE *f = std::fopen(markdown_path.c_str(), "w");
        // The close is checked too: buffered text may reach the disk only then, and a full disk
        // would otherwise go unnoticed.
        if (f == nullptr || std::fputs(report.c_str(), f) < 0 || std::fclose(f) != 0) {
            std::perror(markdown_path.c_str());
            return 1;
        }
    }
    return 0;
}
