// Messages on standard error.
#include "messages.h"

#include <cinttypes>
#include <cstdio>

namespace icvconv {

void print_error(const std::string &text) { std::fprintf(stderr, "icvconv: %s\n", text.c_str()); }

void print_usage_error(const std::string &text) {
    print_error(text);
    std::fputs("Try 'icvconv --help' for more information.\n", stderr);
}

void print_failure(const ConversionReport &report, const InputChain &input, const std::string &read_error,
                   const std::string &write_error) {
    switch (report.outcome) {
    case Outcome::converted: return;
    case Outcome::conversion_error: {
        const InputLocation at = locate(input, report.error_offset);
        std::fprintf(stderr, "icvconv: %s: %s at byte offset %" PRIu64 "\n", at.name.c_str(), report.error.c_str(),
                     at.offset);
        return;
    }
    case Outcome::read_error: print_error(read_error); return;
    case Outcome::write_error: print_error(write_error); return;
    case Outcome::resource_error: print_error(report.error); return;
    }
}

void print_stats(const ConversionReport &report) {
    std::fprintf(stderr, "icvconv: characters read: %" PRIu64 "\n", report.characters);
    std::fprintf(stderr, "icvconv: non-identical characters: %" PRIu64 "\n", report.non_identical);
    std::fprintf(stderr, "icvconv: UTF-16 units written: %" PRIu64 " (%" PRIu64 " bytes)\n",
                 report.bytes_written / 2, report.bytes_written);
}

void print_nul_note(const ConversionReport &report, const InputChain &input) {
    if (!report.stopped_at_nul) return;
    const InputLocation at = locate(input, report.nul_offset);
    std::fprintf(stderr,
                 "icvconv: %s: the string ends at the NUL value at byte offset %" PRIu64
                 "; the rest is not converted (--keep-nul converts it)\n",
                 at.name.c_str(), at.offset);
}

int exit_status(const ConversionReport &report) {
    switch (report.outcome) {
    case Outcome::converted: return kExitOk;
    case Outcome::conversion_error: return kExitConversionError;
    default: return kExitTrouble;
    }
}

}  // namespace icvconv
