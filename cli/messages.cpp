// Messages on standard error.
#include "cli/messages.h"

#include <cinttypes>
#include <cstdio>

#include "common/hex_form.h"
#include "encode/cut_tail.h"
#include "wuk-iconv/wuk_iconv.h"

namespace icvconv {

namespace {

enum class Fate { discarded, hex, replaced };

const char *fate_words(Fate f) {
    return f == Fate::discarded ? "discarded" : f == Fate::hex ? "written as hex forms" : "replaced by U+FFFD";
}

// What becomes of the U+FFFD that the policy writes for bad input: under a
// non-identical flag it is a non-identical character itself, written as
// the hex form of the byte it replaces or not at all.
Fate replacement_fate(uint32_t flags) {
    if ((flags & FLAG_MASK_NON_IDENTICAL) == 0) return Fate::replaced;
    return wuk::writes_non_identical_forms(flags) ? Fate::hex : Fate::discarded;
}

// What the policy does with an invalid text byte, in its order: discard,
// then hex forms, then a replacement. Only meaningful with a bit of
// FLAG_MASK_ILLEGAL.
Fate illegal_fate(uint32_t flags) {
    if (flags & FLAG_ILLEGAL_DISCARD) return Fate::discarded;
    if (flags & FLAG_ILLEGAL_REPLACE_HEX) return Fate::hex;
    return replacement_fate(flags);
}

// The output's length in its own units.
void print_written(const icv_convert_report &report, const Options &o) {
    const uint64_t bytes = report.bytes_written;
    if (from_unicode(o.input)) {
        if (o.euc_to == EucTarget::text) std::fprintf(stderr, "icvconv: EUC-JP bytes written: %" PRIu64 "\n", bytes);
        else
            std::fprintf(stderr, "icvconv: process-code values written: %" PRIu64 " (%" PRIu64 " bytes)\n",
                         bytes / ICV_PROCESS_CODE_BYTES, bytes);
    } else if (o.to == OutputForm::utf8) {
        std::fprintf(stderr, "icvconv: UTF-8 bytes written: %" PRIu64 "\n", bytes);
    } else {
        std::fprintf(stderr, "icvconv: UTF-16 units written: %" PRIu64 " (%" PRIu64 " bytes)\n", bytes / 2, bytes);
    }
}

}  // namespace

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
void print_stats(const icv_convert_report &report, const Options &o, const InputChain &input) {
    // After a write failure only what was written is known.
    if (report.outcome == ICV_WRITE_ERROR) {
        print_written(report, o);
        return;
    }
    const uint32_t flags = o.flags;
    const bool text_input = o.input == InputForm::eucjp;
    std::fprintf(stderr, "icvconv: characters read: %" PRIu64 "\n", report.characters);
    std::fprintf(stderr, "icvconv: irreversible conversions (%s and replacements): %" PRIu64 "\n",
                 from_unicode(o.input) ? "characters without a cell" : "unmapped characters", report.irreversible);
    if (report.irreversible > 0) {
        const InputLocation at = locate(input, report.first_irreversible_offset);
        std::fprintf(stderr, "icvconv: the first irreversible conversion: %s at byte offset %" PRIu64 "\n",
                     at.name.c_str(), at.offset);
    }
    if (text_input && (flags & FLAG_MASK_ILLEGAL) != 0) {
        std::fprintf(stderr, "icvconv: invalid EUC-JP bytes %s: %" PRIu64 "\n", fate_words(illegal_fate(flags)),
                     report.invalid_text_bytes);
        if (report.incomplete_tails > 0) {
            // One replacement, or the illegal-input policy on its bytes.
            const bool replaced = encode::cut_tail_fate(flags, true) == encode::CutTail::replaced;
            const Fate f = replaced ? replacement_fate(flags) : illegal_fate(flags);
            std::fprintf(stderr, "icvconv: incomplete character at end of input %s\n",
                         replaced && f == Fate::hex ? "written as a hex form" : fate_words(f));
        }
    }
    print_written(report, o);
}

void print_nul_note(const icv_convert_report &report, const InputChain &input) {
    if (!report.stopped_at_nul) return;
    const InputLocation at = locate(input, report.nul_offset);
    std::fprintf(stderr,
                 "icvconv: %s: the string ends at the NUL value at byte offset %" PRIu64
                 "; the rest is not converted (--keep-nul converts it)\n",
                 at.name.c_str(), at.offset);
}

void print_irreversible_note(const icv_convert_report &report, uint32_t flags, bool text_input) {
    // The module's count takes in the U+FFFD written for bad input under a
    // replacement flag; only text input counts those apart.
    uint64_t replaced = 0;
    if (flags & FLAG_REPLACE_INVALID) {
        if (!text_input) return;
        replaced = report.incomplete_tails;
        if (illegal_fate(flags) == Fate::replaced) replaced += report.invalid_text_bytes;
    }
    if (report.irreversible <= replaced) return;
    const uint64_t unmapped = report.irreversible - replaced;
    const bool one = unmapped == 1;
    std::fprintf(stderr,
                 "icvconv: %" PRIu64 " character%s had no Unicode counterpart and %s written as U+FFFD (--stats "
                 "shows the counts; --non-identical=discard, hex or skip avoids them)\n",
                 unmapped, one ? "" : "s", one ? "was" : "were");
}

int exit_status(const icv_convert_report &report) {
    switch (report.outcome) {
    case ICV_CONVERTED: return kExitOk;
    case ICV_CONVERSION_ERROR: return kExitConversionError;
    default: return kExitTrouble;
    }
}

}  // namespace icvconv
