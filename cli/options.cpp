// Command-line parsing with getopt_long, in the habits of iconv(1): short
// options bundle (-sc), long options take "--name=value" or "--name value"
// and may be abbreviated while unambiguous, "--" ends the options and "-"
// is standard input.
#include "cli/options.h"

#include <getopt.h>

#include <string_view>

#include "cli/option_checks.h"
#include "cli/option_table.h"
#include "cli/option_values.h"

namespace icvconv {
namespace {

// The variant a package charset's suffix names, as `option` named it.
void take_variant_name(const PackageCharset &charset, const char *option, std::string_view value, Said &said) {
    if (*charset.variant->suffix == '\0') return;
    said.variant = charset.variant;
    said.variant_option = option;
    said.variant_name = std::string(value);
}

// Forgets the variant `option` named before: the last -f counts, and the
// last -t, each with its variant.
void drop_variant_of(const char *option, Said &said) {
    if (said.variant != nullptr && said.variant_option == option) said.variant = nullptr;
}

// -f: an encoding, or a charset of the glibc package, whose suffix names a
// variant.
std::string take_from(std::string_view value, Said &said) {
    drop_variant_of("-f", said);
    InputForm form;
    if (find_input_name(value, form)) {
        said.from = form;
    } else if (const PackageCharset *charset = find_package_charset(value)) {
        said.from = charset->form;
        take_variant_name(*charset, "-f", value, said);
    } else {
        return unsupported("-f", value, input_names());
    }
    said.from_name = std::string(value);
    return "";
}

// -t: an output form from EUC-JP, or a target from Unicode: an encoding,
// or a charset of the glibc package, whose suffix names a variant.
std::string take_to(std::string_view value, Said &said) {
    drop_variant_of("-t", said);
    OutputForm form;
    EucTarget target;
    said.to.reset();
    said.to_euc.reset();
    if (find_output_name(value, form)) {
        said.to = form;
    } else if (find_euc_target_name(value, target)) {
        said.to_euc = target;
    } else if (const PackageCharset *charset = find_package_charset(value)) {
        said.to_euc = euc_target_of(charset->form);
        take_variant_name(*charset, "-t", value, said);
    } else {
        return unsupported("-t", value, output_names());
    }
    said.to_name = std::string(value);
    return "";
}

// One option getopt_long gave, with its value; returns the usage error,
// empty for none. `arg` is the argument it came from.
std::string take_option(int code, std::string_view value, std::string_view arg, Options &o, Said &said) {
    switch (code) {
    case 'h': o.action = Action::help; break;
    case kUsage: o.action = Action::usage; break;
    case 'V': o.action = Action::version; break;
    case 'l': o.action = Action::list; break;
    case 'o':
        o.output = std::string(value);
        if (o.output.empty()) return "option -o needs a file name";
        break;
    case 'f': return take_from(value, said);
    case 't': return take_to(value, said);
    case 'c': said.omit = true; break;
    case 's': o.silent = true; break;
    case 'j':
        if (!parse_jobs(value, o.jobs))
            return "invalid value '" + std::string(value) + "' for --jobs (a number of workers; 0: one per CPU)";
        break;
    case kVerbose: o.verbose = true; break;
    case kInput:
        if (value == "eucjp") said.input = InputForm::eucjp;
        else if (value == "wchar") said.input = InputForm::wchar;
        else return bad_value("input", value, "eucjp, wchar");
        break;
    case kIllegalOption:
        said.illegal = lookup(kIllegal, value);
        if (!said.illegal) return bad_value("illegal", value, words_of(kIllegal));
        break;
    case kNonIdenticalOption:
        said.non_identical = lookup(kNonIdentical, value);
        if (!said.non_identical) return bad_value("non-identical", value, words_of(kNonIdentical));
        break;
    case kRestoreOption: {
        std::string error;
        parse_restore_list(value, said.restore, error);
        return error;
    }
    case kReplaceInvalid: said.replace_invalid = true; break;
    case kKeepNul: said.keep_nul = true; break;
    case kString: o.string_mode = true; break;
    case kStats: o.stats = true; break;
    case kProgress: o.progress = true; break;
    case kModuleDir:
        o.module_dir = std::string(value);
        if (o.module_dir.empty()) return "option --module-dir needs a directory";
        break;
    case ':': return "option " + option_name(optopt, arg.substr(0, 2) == "--") + " needs a value";
    default: return refused(arg, optopt);
    }
    return "";
}

}  // namespace

ParsedCommandLine parse_command_line(int argc, const char *const *argv) {
    ParsedCommandLine result;
    Options &o = result.options;
    Said said;
    std::string &error = result.error;

    // getopt_long permutes its argument vector; it gets a copy.
    std::vector<char *> args;
    for (int i = 0; i < argc; ++i) args.push_back(const_cast<char *>(argv[i]));
    args.push_back(nullptr);
    char *const *av = args.data();

    optind = 0;  // a full reset, so that the parser may run more than once
    opterr = 0;  // the messages are ours
    int code;
    while (error.empty() && (code = getopt_long(argc, av, kShortOptions, kLongOptions, nullptr)) != -1) {
        // -? is help, as in iconv(1). It is not in the option string, where
        // getopt's '?' could not be told from a refusal: refused, it is
        // the refusal of the short option '?'.
        if (code == '?' && optopt == '?') code = 'h';
        error = take_option(code, optarg != nullptr ? optarg : "", av[optind - 1], o, said);
    }
    if (!error.empty()) return result;
    for (int i = optind; i < argc; ++i) o.files.emplace_back(av[i]);
    error = settle(o, said);
    return result;
}

}  // namespace icvconv
