// Command-line parsing with getopt_long, in the habits of iconv(1): short
// options bundle (-sc), long options take "--name=value" or "--name value"
// and may be abbreviated while unambiguous, "--" ends the options and "-"
// is standard input.
#include "options.h"

#include <getopt.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <optional>
#include <string_view>

#include "charset_names.h"
#include "wuk_iconv.h"

namespace icvconv {
namespace {

struct Choice {
    const char *word;
    uint32_t flags;
};

// The flags of each word. --illegal=replace is the module's FLAG_REPLACE_INVALID,
// which also replaces an incomplete tail.
constexpr Choice kIllegal[] = {
    {"error", 0},
    {"discard", FLAG_ILLEGAL_DISCARD},
    {"hex", FLAG_ILLEGAL_REPLACE_HEX},
    {"replace", FLAG_REPLACE_INVALID},
};
constexpr Choice kNonIdentical[] = {
    {"keep", 0},
    {"discard", FLAG_NON_IDENTICAL_DISCARD},
    {"hex", FLAG_NON_IDENTICAL_REPLACE_HEX},
    {"skip", FLAG_NON_IDENTICAL_TRANSLITERATE},
};
constexpr Choice kRestore[] = {
    {"none", 0},
    {"illegal", FLAG_ILLEGAL_RESTORE_HEX},
    {"non-identical", FLAG_NON_IDENTICAL_RESTORE_HEX},
};

// The encoding names of -f and -t. They match ignoring case, '-' and '_',
// as the peers match theirs, so EUC-JP, eucJP, EUC_JP and eucjp are one name.
struct CodeNames {
    const char *what;
    const char *const *names;
    size_t count;
};
constexpr const char *kEucjpTextNames[] = {"EUC-JP", "UJIS", "X-EUC-JP", "EUCJIS", "csEUCPkdFmtJapanese",
                                           "Extended_UNIX_Code_Packed_Format_for_Japanese"};
constexpr const char *kProcessCodeNames[] = {"wchar_t-eucJP", "eucJP-wchar"};
constexpr const char *kUtf16leNames[] = {"UTF-16LE", "X-UTF-16LE", "UnicodeLittleUnmarked"};
constexpr const char *kUtf8Names[] = {"UTF-8"};
constexpr CodeNames kEucjpText = {"EUC-JP text", kEucjpTextNames, std::size(kEucjpTextNames)};
constexpr CodeNames kProcessCode = {"eucJP process code", kProcessCodeNames, std::size(kProcessCodeNames)};
constexpr CodeNames kUtf16le = {"UTF-16LE", kUtf16leNames, std::size(kUtf16leNames)};
constexpr CodeNames kUtf8 = {"UTF-8", kUtf8Names, std::size(kUtf8Names)};

std::string folded(std::string_view name) {
    std::string s;
    for (char ch : name)
        if (ch != '-' && ch != '_') s += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
}

// iconv(1) writes suffixes after "//"; an empty one means nothing.
bool same_name(std::string_view given, std::string_view name) {
    if (given.size() >= 2 && given.substr(given.size() - 2) == "//") given.remove_suffix(2);
    return folded(given) == folded(name);
}

bool names(const CodeNames &code, std::string_view name) {
    return std::any_of(code.names, code.names + code.count, [&](const char *n) { return same_name(name, n); });
}

// The charsets the project's glibc package registers, by their names there:
// each source alone, and with each variant's suffix.
struct PackageCharset {
    std::string name;
    InputForm form;
    const wuk_gconv::Variant *variant;
};

const std::vector<PackageCharset> &package_charsets() {
    static const std::vector<PackageCharset> charsets = [] {
        std::vector<PackageCharset> all;
        for (const wuk_gconv::SourceName &s : wuk_gconv::kSources)
            for (const wuk_gconv::Variant &v : wuk_gconv::kVariants)
                all.push_back({std::string(s.name) + v.suffix,
                               s.source == wuk_gconv::Source::text ? InputForm::eucjp : InputForm::wchar, &v});
        return all;
    }();
    return charsets;
}

const PackageCharset *find_package_charset(std::string_view name) {
    for (const PackageCharset &c : package_charsets())
        if (same_name(name, c.name)) return &c;
    return nullptr;
}

// A form's names: its own, then the package's charsets of that form.
std::string listed(const CodeNames &code, InputForm form) {
    std::string s;
    for (size_t i = 0; i < code.count; ++i) s += (i ? ", " : "") + std::string(code.names[i]);
    for (const PackageCharset &c : package_charsets())
        if (c.form == form) s += ", " + c.name;
    return s;
}

std::string listed(const CodeNames &code) {
    std::string s;
    for (size_t i = 0; i < code.count; ++i) s += (i ? ", " : "") + std::string(code.names[i]);
    return s;
}

template <size_t N>
std::optional<uint32_t> lookup(const Choice (&choices)[N], std::string_view word) {
    for (const Choice &c : choices)
        if (word == c.word) return c.flags;
    return std::nullopt;
}

template <size_t N>
std::string words_of(const Choice (&choices)[N]) {
    std::string s;
    for (const Choice &c : choices) s += (s.empty() ? "" : ", ") + std::string(c.word);
    return s;
}

template <size_t N>
constexpr uint32_t bits_of(const Choice (&choices)[N]) {
    uint32_t bits = 0;
    for (const Choice &c : choices) bits |= c.flags;
    return bits;
}
constexpr uint32_t kIllegalBits = bits_of(kIllegal);
constexpr uint32_t kNonIdenticalBits = bits_of(kNonIdentical);
constexpr uint32_t kRestoreBits = bits_of(kRestore);

template <size_t N>
constexpr bool is_choice(const Choice (&choices)[N], uint32_t flags) {
    for (const Choice &c : choices)
        if (c.flags == flags) return true;
    return false;
}

// A variant's flags are what one --illegal, one --non-identical and one
// --restore list set together, so that its name means those options.
constexpr bool said_by_options(uint32_t flags) {
    return (flags & ~(kIllegalBits | kNonIdenticalBits | kRestoreBits)) == 0 &&
           is_choice(kIllegal, flags & kIllegalBits) && is_choice(kNonIdentical, flags & kNonIdenticalBits);
}
static_assert(std::all_of(std::begin(wuk_gconv::kVariants), std::end(wuk_gconv::kVariants),
                          [](const wuk_gconv::Variant &v) { return said_by_options(v.flags); }));

template <size_t N>
std::string word_of(const Choice (&choices)[N], uint32_t flags) {
    for (const Choice &c : choices)
        if (c.flags == flags) return c.word;
    return "";
}

std::string restore_words(uint32_t flags) {
    std::string s;
    for (const Choice &c : kRestore)
        if (c.flags != 0 && (flags & c.flags) == c.flags) {
            if (!s.empty()) s += ',';
            s += c.word;
        }
    return s.empty() ? "none" : s;
}

// The options a variant's flags stand for: the choices other than the
// defaults.
std::string options_of(uint32_t flags) {
    std::string s;
    const auto add = [&](const std::string &option) { s += (s.empty() ? "" : " ") + option; };
    if (flags & kIllegalBits) add("--illegal=" + word_of(kIllegal, flags & kIllegalBits));
    if (flags & kNonIdenticalBits) add("--non-identical=" + word_of(kNonIdentical, flags & kNonIdenticalBits));
    if (flags & kRestoreBits) add("--restore=" + restore_words(flags & kRestoreBits));
    return s;
}

// What the options said before they are turned into flags.
struct Said {
    std::optional<uint32_t> illegal;
    std::optional<uint32_t> non_identical;
    std::optional<uint32_t> restore;
    bool replace_invalid = false;
    bool keep_nul = false;
    bool omit = false;  // -c
    std::optional<InputForm> input;  // --input
    std::optional<InputForm> from;   // -f
    std::string variant_name;        // -f naming a package charset with a suffix, as written
    const wuk_gconv::Variant *variant = nullptr;
};

std::string bad_value(std::string_view option, std::string_view value, const std::string &allowed) {
    return "invalid value '" + std::string(value) + "' for --" + std::string(option) + " (choose from " +
           allowed + ")";
}

// Sets error and returns false on a bad restore list.
bool parse_restore_list(std::string_view list, std::optional<uint32_t> &said, std::string &error) {
    uint32_t flags = 0;
    size_t start = 0;
    while (true) {
        const size_t comma = list.find(',', start);
        const std::string_view word = list.substr(start, comma == std::string_view::npos ? comma : comma - start);
        const auto f = lookup(kRestore, word);
        if (!f) {
            error = bad_value("restore", word, words_of(kRestore));
            return false;
        }
        flags |= *f;
        if (comma == std::string_view::npos) {
            said = flags;
            return true;
        }
        start = comma + 1;
    }
}

std::string unsupported(std::string_view option, std::string_view name, const std::string &supported) {
    // iconv(1)'s //IGNORE and //TRANSLIT have options of their own here.
    if (name.find("//") != std::string_view::npos)
        return "no suffix is supported in '" + std::string(name) + "' for " + std::string(option) +
               " (for //IGNORE use -c; the error policy options choose the rest)";
    return "unsupported encoding '" + std::string(name) + "' for " + std::string(option) + " (supported: " +
           supported + "; case, '-' and '_' do not matter)";
}

// A variant's name sets the whole error policy: an option may repeat what
// the name means but not change it.
std::string contradicts_variant(const Said &said) {
    const uint32_t flags = said.variant->flags;
    std::string option;
    if (said.illegal && *said.illegal != (flags & kIllegalBits))
        option = "--illegal=" + word_of(kIllegal, *said.illegal);
    else if (said.non_identical && *said.non_identical != (flags & kNonIdenticalBits))
        option = "--non-identical=" + word_of(kNonIdentical, *said.non_identical);
    else if (said.restore && *said.restore != (flags & kRestoreBits))
        option = "--restore=" + restore_words(*said.restore);
    else if (said.replace_invalid && (flags & FLAG_REPLACE_INVALID) == 0)
        option = "--replace-invalid";
    if (option.empty()) return "";
    return "-f " + said.variant_name + " means " + options_of(flags) + " and no other error policy; " + option +
           " contradicts it";
}

// The options the variant's name means. They also decide what -c would
// otherwise omit, so -c adds nothing.
void take_variant(Said &said) {
    const uint32_t flags = said.variant->flags;
    if (flags & kIllegalBits) said.illegal = flags & kIllegalBits;
    if (flags & kNonIdenticalBits) said.non_identical = flags & kNonIdenticalBits;
    if (flags & kRestoreBits) said.restore = flags & kRestoreBits;
    said.omit = false;
}

// The one-shot string entry point honours FLAG_KEEP_NUL and
// FLAG_REPLACE_INVALID only; any other choice would be silently lost.
std::string check_combination(const Options &o, const Said &said) {
    if (said.from && said.input && *said.from != *said.input)
        return "-f names one input form and --input the other";
    if (said.replace_invalid && said.illegal && *said.illegal == 0)
        return "--replace-invalid also replaces illegal input; it cannot be combined with --illegal=error";
    // The module counts a U+FFFD written for bad input as a non-identical
    // character, so the discard -c brings would drop the replacements too.
    if (said.omit && !said.non_identical && (said.replace_invalid || said.illegal == uint32_t{FLAG_REPLACE_INVALID}))
        return "-c would drop the U+FFFD that --replace-invalid or --illegal=replace writes; name --non-identical";
    // Restoring writes the raw bytes that hex forms stand for, a byte where
    // UTF-16LE has its units; UTF-8 has no way to hold them.
    if (o.to == OutputForm::utf8 && said.restore.value_or(0) != 0)
        return (said.variant != nullptr && (said.variant->flags & kRestoreBits) ? "-f " + said.variant_name
                                                                                 : std::string("--restore")) +
               " restores hex forms to the raw bytes they stand for, which UTF-8 output cannot hold (use -t UTF-16LE)";
    if (said.keep_nul && !o.string_mode) return "--keep-nul applies to --string only (streaming always converts NUL)";
    if (o.string_mode) {
        if (said.omit) return "--string cannot omit what it cannot convert (-c)";
        if ((said.illegal.value_or(0) & ~FLAG_MASK_STRING) != 0) return "--string honours --illegal=error|replace only";
        if ((said.non_identical.value_or(0) & ~FLAG_MASK_STRING) != 0)
            return "--string honours --non-identical=keep only";
        if ((said.restore.value_or(0) & ~FLAG_MASK_STRING) != 0) return "--string cannot restore hex forms (--restore)";
    }
    return "";
}

// Codes of the long options without a short form.
enum : int {
    kInput = 256,
    kIllegalOption,
    kNonIdenticalOption,
    kRestoreOption,
    kReplaceInvalid,
    kKeepNul,
    kString,
    kStats,
    kProgress,
    kModuleDir,
    kVerbose,
    kUsage,
};

// -j's value: a count of workers, 0 for one per CPU.
bool parse_jobs(std::string_view value, int &jobs) {
    if (value.empty() || value.size() > 6) return false;
    int n = 0;
    for (char ch : value) {
        if (ch < '0' || ch > '9') return false;
        n = n * 10 + (ch - '0');
    }
    jobs = n;
    return true;
}

constexpr const char kShortOptions[] = ":hVlo:f:t:csj:";
constexpr option kLongOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"usage", no_argument, nullptr, kUsage},
    {"version", no_argument, nullptr, 'V'},
    {"list", no_argument, nullptr, 'l'},
    {"output", required_argument, nullptr, 'o'},
    {"from-code", required_argument, nullptr, 'f'},
    {"to-code", required_argument, nullptr, 't'},
    {"silent", no_argument, nullptr, 's'},
    {"jobs", required_argument, nullptr, 'j'},
    {"verbose", no_argument, nullptr, kVerbose},
    {"input", required_argument, nullptr, kInput},
    {"illegal", required_argument, nullptr, kIllegalOption},
    {"non-identical", required_argument, nullptr, kNonIdenticalOption},
    {"restore", required_argument, nullptr, kRestoreOption},
    {"replace-invalid", no_argument, nullptr, kReplaceInvalid},
    {"keep-nul", no_argument, nullptr, kKeepNul},
    {"string", no_argument, nullptr, kString},
    {"stats", no_argument, nullptr, kStats},
    {"progress", no_argument, nullptr, kProgress},
    {"module-dir", required_argument, nullptr, kModuleDir},
    {nullptr, 0, nullptr, 0},
};

// How an option is named in messages: "--name" for a long one, "-c" else.
std::string option_name(int code, bool written_long) {
    for (const option &o : kLongOptions)
        if (o.name != nullptr && o.val == code && (written_long || code >= kInput)) return "--" + std::string(o.name);
    return "-" + std::string(1, static_cast<char>(code));
}

// The message for an argument getopt_long refused: unknown, ambiguous, or a
// value given to an option that takes none.
std::string refused(std::string_view arg, int short_option) {
    // Within a bundle (-xs) getopt has not yet moved past the argument, so
    // arg is the one before; a long option always shows "--" in arg, and
    // a short code with it only when a value was given.
    const bool written_long = arg.substr(0, 2) == "--" &&
                              (short_option == 0 || short_option >= kInput || arg.find('=') != std::string_view::npos);
    if (!written_long) {
        return "unknown option '-" + std::string(1, static_cast<char>(short_option)) + "'";
    }
    const std::string_view name = arg.substr(2, arg.find('=') == std::string_view::npos ? std::string_view::npos
                                                                                        : arg.find('=') - 2);
    std::string matches;
    int count = 0;
    for (const option &o : kLongOptions) {
        if (o.name == nullptr) continue;
        const std::string_view n = o.name;
        if (n == name) return "option --" + std::string(n) + " takes no value";
        if (n.substr(0, name.size()) == name) {
            matches += std::string(count++ ? ", " : "") + "--" + o.name;
        }
    }
    if (count == 1) return "option " + matches + " takes no value";
    if (count > 1) return "ambiguous option '--" + std::string(name) + "' (could be " + matches + ")";
    return "unknown option '--" + std::string(name) + "'";
}

}  // namespace

std::string supported_names() {
    std::string s = "-f " + std::string(kEucjpText.what) + ": " + listed(kEucjpText, InputForm::eucjp) + "\n" +
                    "-f " + kProcessCode.what + ": " + listed(kProcessCode, InputForm::wchar) + "\n";
    std::string sources, suffixes;
    for (const wuk_gconv::SourceName &source : wuk_gconv::kSources)
        sources += (sources.empty() ? "" : " and ") + std::string(source.name);
    for (const wuk_gconv::Variant &v : wuk_gconv::kVariants)
        if (*v.suffix != '\0')
            suffixes += (suffixes.empty() ? "" : ", ") + std::string(v.suffix) + " (" + options_of(v.flags) + ")";
    s += "-f suffixes of " + sources + ": " + suffixes + "\n";
    return s + "-t " + kUtf16le.what + ": " + listed(kUtf16le) + "\n" + "-t " + kUtf8.what + ": " + listed(kUtf8) +
           "\n";
}

std::vector<std::string> known_options() {
    std::vector<std::string> all = {"-?"};
    for (const char *c = kShortOptions; *c != '\0'; ++c)
        if (*c != ':') all.push_back({'-', *c});
    for (const option &o : kLongOptions)
        if (o.name != nullptr) all.push_back("--" + std::string(o.name));
    return all;
}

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
        const std::string_view value = optarg != nullptr ? optarg : "";
        switch (code) {
        case 'h': o.action = Action::help; break;
        case kUsage: o.action = Action::usage; break;
        case 'V': o.action = Action::version; break;
        case 'l': o.action = Action::list; break;
        case 'o':
            o.output = std::string(value);
            if (o.output.empty()) error = "option -o needs a file name";
            break;
        case 'f': {
            // The last -f counts, its variant with it.
            said.variant = nullptr;
            const PackageCharset *charset = nullptr;
            if (names(kEucjpText, value)) said.from = InputForm::eucjp;
            else if (names(kProcessCode, value)) said.from = InputForm::wchar;
            else if ((charset = find_package_charset(value)) != nullptr) {
                said.from = charset->form;
                if (*charset->variant->suffix != '\0') {
                    said.variant = charset->variant;
                    said.variant_name = std::string(value);
                }
            } else {
                error = unsupported("-f", value,
                                    listed(kEucjpText, InputForm::eucjp) + ", " + listed(kProcessCode, InputForm::wchar));
            }
            break;
        }
        case 't':
            if (names(kUtf16le, value)) o.to = OutputForm::utf16le;
            else if (names(kUtf8, value)) o.to = OutputForm::utf8;
            else error = unsupported("-t", value, listed(kUtf16le) + ", " + listed(kUtf8));
            break;
        case 'c': said.omit = true; break;
        case 's': o.silent = true; break;
        case 'j':
            if (!parse_jobs(value, o.jobs))
                error = "invalid value '" + std::string(value) + "' for --jobs (a number of workers; 0: one per CPU)";
            break;
        case kVerbose: o.verbose = true; break;
        case kInput:
            if (value == "eucjp") said.input = InputForm::eucjp;
            else if (value == "wchar") said.input = InputForm::wchar;
            else error = bad_value("input", value, "eucjp, wchar");
            break;
        case kIllegalOption:
            said.illegal = lookup(kIllegal, value);
            if (!said.illegal) error = bad_value("illegal", value, words_of(kIllegal));
            break;
        case kNonIdenticalOption:
            said.non_identical = lookup(kNonIdentical, value);
            if (!said.non_identical) error = bad_value("non-identical", value, words_of(kNonIdentical));
            break;
        case kRestoreOption: parse_restore_list(value, said.restore, error); break;
        case kReplaceInvalid: said.replace_invalid = true; break;
        case kKeepNul: said.keep_nul = true; break;
        case kString: o.string_mode = true; break;
        case kStats: o.stats = true; break;
        case kProgress: o.progress = true; break;
        case kModuleDir:
            o.module_dir = std::string(value);
            if (o.module_dir.empty()) error = "option --module-dir needs a directory";
            break;
        case ':': {
            const std::string_view arg = av[optind - 1];
            error = "option " + option_name(optopt, arg.substr(0, 2) == "--") + " needs a value";
            break;
        }
        default: error = refused(av[optind - 1], optopt); break;
        }
    }
    if (!error.empty()) return result;
    for (int i = optind; i < argc; ++i) o.files.emplace_back(av[i]);

    if (said.variant != nullptr) {
        error = contradicts_variant(said);
        if (!error.empty()) return result;
        take_variant(said);
    }
    error = check_combination(o, said);
    o.input = said.from.value_or(said.input.value_or(InputForm::eucjp));
    // -c omits what cannot be converted: illegal input and characters
    // without a Unicode counterpart, where no other choice is named.
    if (said.omit) {
        if (!said.illegal) said.illegal = FLAG_ILLEGAL_DISCARD;
        if (!said.non_identical) said.non_identical = FLAG_NON_IDENTICAL_DISCARD;
    }
    // Characters without a Unicode counterpart become U+FFFD silently only
    // where no choice was made about them.
    o.irreversible_note = !said.non_identical && !o.stats && !o.silent;
    o.flags = said.illegal.value_or(0) | said.non_identical.value_or(0) | said.restore.value_or(0) |
              (said.replace_invalid ? uint32_t{FLAG_REPLACE_INVALID} : 0u) | (said.keep_nul ? uint32_t{FLAG_KEEP_NUL} : 0u);
    return result;
}

}  // namespace icvconv
