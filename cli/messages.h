// What icvconv tells its user on standard error, and its exit statuses.
#pragma once

#include <cstdint>
#include <string>

#include "wuk-iconv/icv_convert.h"
#include "cli/input_chain.h"
#include "cli/options.h"

namespace icvconv {

enum ExitStatus { kExitOk = 0, kExitConversionError = 1, kExitTrouble = 2 };

// "icvconv: <text>"
void print_error(const std::string &text);

// A usage error, with the pointer to --help.
void print_usage_error(const std::string &text);

// The failure of a run: "icvconv: FILE: <what> at byte offset N" for a
// conversion error; the reader's or writer's message for theirs.
void print_failure(const icv_convert_report &report, const InputChain &input, const std::string &read_error,
                   const std::string &write_error);

// --stats, and the note that a --string run ended at a NUL value.
void print_stats(const icv_convert_report &report, const Options &o, const InputChain &input);
void print_nul_note(const icv_convert_report &report, const InputChain &input);

// The end-of-run line for characters written as U+FFFD because they have no
// Unicode counterpart: their count, and the options that show or avoid them.
// Nothing when there were none, or when they cannot be told from the
// replacements of illegal process code.
void print_irreversible_note(const icv_convert_report &report, uint32_t flags, bool text_input);

// The exit status of a run's outcome.
int exit_status(const icv_convert_report &report);

}  // namespace icvconv
