// icvconv's command line: what to convert, how, and where to.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "utf8/output_forms.h"

namespace icvconv {

// -f: what the input is, and so which way it converts.
enum class InputForm {
    eucjp,   // EUC-JP text, turned into process code with the module's builder
    wchar,   // process code itself: 4-byte little-endian values
    utf8,    // the way back: UTF-8 into EUC-JP text or process code
    utf16le  // the way back: UTF-16LE, read by the reverse module itself
};

constexpr bool from_unicode(InputForm form) { return form == InputForm::utf8 || form == InputForm::utf16le; }

// -t from EUC-JP: UTF-16LE or UTF-8.
using OutputForm = wuk_utf8::OutputForm;

// -t from Unicode: what the reverse module writes.
enum class EucTarget {
    text,         // EUC-JP text, through UTF-16LE_TO_eucJP
    process_code  // eucJP process code, through UTF-16LE_TO_wchar_t-eucJP
};

enum class Action { convert, help, usage, version, list };

struct Options {
    Action action = Action::convert;
    InputForm input = InputForm::eucjp;
    OutputForm to = OutputForm::utf16le;  // -t from EUC-JP
    EucTarget euc_to = EucTarget::text;   // -t from Unicode
    uint32_t flags = 0;  // FLAG_* bits of the descriptor
    bool string_mode = false;
    bool stats = false;
    bool progress = false;
    bool silent = false;             // -s: no messages about the input's faults
    bool verbose = false;            // --verbose: each named file's name before it is read
    int jobs = -1;                   // -j: workers, 0 one per CPU; -1 chosen by the input's size
    bool irreversible_note = false;  // say at the end how many characters became U+FFFD
    std::string output;              // empty or "-": standard output
    std::string module_dir;          // empty: the search directories
    std::vector<std::string> files;  // empty: standard input; "-" is standard input too
};

struct ParsedCommandLine {
    Options options;
    std::string error;  // set: a usage error, the options are not to be used
};

// argv[0] is the program name and is skipped.
ParsedCommandLine parse_command_line(int argc, const char *const *argv);

// The names -f and -t accept, for --list and for the usage error: each
// form's names separated by ", ", one form a line.
std::string supported_names();

// Every option the parser takes, "-x" or "--name" (-? among them).
std::vector<std::string> known_options();

}  // namespace icvconv
