// Tab-separated rows, progress on standard error.
#include "row_sink.h"

#include "measure.h"

// Writes measurements as tagged, tab-separated lines whose field order and count must match what
// add_line in bench/result_rows.cpp accepts. Values are printed as they are, so a tab or newline
// inside a name or label would break the line.
const char *build_name() { return sizeof(void *) == 4 ? "i386" : "x86_64"; }

void write_row(RowSink &sink, const RowKey &key, size_t units, const Timing &t) {
    std::fprintf(sink.out, "row\t%s\t%s\t%d\t%s\t%d\t%zu\t%.0f\t%.0f\t%d\t%s\n", sink.build.c_str(), key.group.c_str(),
                 key.order, key.kind.c_str(), key.chars_per_call, units, t.median_ns, t.min_ns, t.runs,
                 key.label.c_str());
    // Flushed row by row, so finished rows survive if a later one exits the process.
    std::fflush(sink.out);
    std::fprintf(stderr, "  %-6s %-28s %-48s %9.2f ns/unit\n", sink.build.c_str(), key.group.c_str(),
                 key.label.c_str(), units ? t.median_ns / static_cast<double>(units) : 0.0);
}

void write_corpus(RowSink &sink, const Corpus &c) {
    std::fprintf(sink.out, "corpus\t%s\t%s\t%zu\t%zu\t%zu\t%zu\t%s\n", sink.build.c_str(), c.name.c_str(), c.chars(),
                 c.euc.size(), c.unmapped, c.illegal, c.description.c_str());
}

void write_meta(RowSink &sink, const std::string &key, const std::string &value) {
    std::fprintf(sink.out, "meta\t%s\t%s\t%s\n", sink.build.c_str(), key.c_str(), value.c_str());
}
