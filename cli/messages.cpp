// Messages on standard error.
#include "messages.h"

#include <cinttypes>
#include <cstdio>

#include "wuk_iconv.h"

namespace icvconv {

void print_error(const std::string &text) { std::fprintf(stderr, "icvconv: %s\n", text.c_str()); }

void print_usage_error(const std::string &text) {
    print_error(text);
    std::fputs("Try 'icvconv --help' for more information.\n", stderr);
}

void print_failure(const icv_convert_report &report, const InputChain &input, const std::string &read_error,
                   const std::string &write_error) {
    switch (report.outcome) {
    case ICV_CONVERTED: return;
    case ICV_CONVERSION_ERROR: {
        const InputLocation at = locate(input, report.error_offset);
        std::fprintf(stderr, "icvconv: %s: %s at byte offset %" PRIu64 "\n", at.name.c_str(), report.error,
                     at.offset);
        return;
    }
    case ICV_READ_ERROR: print_error(read_error); return;
    case ICV_WRITE_ERROR: print_error(write_error); return;
    default: print_error(report.error); return;
    }
}

// The module's count is of conversions that cannot be undone: unmapped
// characters and the U+FFFD its policy writes for illegal input, including
// that for the invalid text bytes reported on the line after it. Illegal
// values in process code are handled inside the module, which reports no
// count of them apart.
void print_stats(const icv_convert_report &report, uint32_t flags, bool text_input) {
    std::fprintf(stderr, "icvconv: characters read: %" PRIu64 "\n", report.characters);
    std::fprintf(stderr, "icvconv: irreversible conversions (unmapped characters and replacements): %" PRIu64 "\n",
                 report.irreversible);
    if (text_input && (flags & FLAG_MASK_ILLEGAL) != 0) {
        // The policy's order: discard, then hex forms, then U+FFFD.
        const char *fate = (flags & FLAG_ILLEGAL_DISCARD)       ? "discarded"
                           : (flags & FLAG_ILLEGAL_REPLACE_HEX) ? "written as hex forms"
                                                                : "replaced by U+FFFD";
        std::fprintf(stderr, "icvconv: invalid EUC-JP bytes %s: %" PRIu64 "\n", fate, report.invalid_text_bytes);
        if (report.incomplete_tails > 0)
            std::fprintf(stderr, "icvconv: incomplete character at end of input replaced by U+FFFD\n");
    }
    std::fprintf(stderr, "icvconv: UTF-16 units written: %" PRIu64 " (%" PRIu64 " bytes)\n",
                 report.bytes_written / 2, report.bytes_written);
}

void print_nul_note(const icv_convert_report &report, const InputChain &input) {
    if (!report.stopped_at_nul) return;
    const InputLocation at = locate(input, report.nul_offset);
    std::fprintf(stderr,
                 "icvconv: %s: the string ends at the NUL value at byte offset %" PRIu64
                 "; the rest is not converted (--keep-nul converts it)\n",
                 at.name.c_str(), at.offset);
}

int exit_status(const icv_convert_report &report) {
    switch (report.outcome) {
    case ICV_CONVERTED: return kExitOk;
    case ICV_CONVERSION_ERROR: return kExitConversionError;
    default: return kExitTrouble;
    }
}

}  // namespace icvconv
