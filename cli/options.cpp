// Command-line parsing: GNU-style long options ("--name=value" or
// "--name value"), -o, -h, -V, "--" and "-" for standard input.
#include "options.h"

#include <cstring>
#include <optional>
#include <string_view>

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

// What the options said before they are turned into flags.
struct Said {
    std::optional<uint32_t> illegal;
    uint32_t non_identical = 0;
    uint32_t restore = 0;
    bool replace_invalid = false;
    bool keep_nul = false;
};

std::string bad_value(std::string_view option, std::string_view value, const std::string &allowed) {
    return "invalid value '" + std::string(value) + "' for --" + std::string(option) + " (choose from " +
           allowed + ")";
}

// Sets error and returns false on a bad restore list.
bool parse_restore_list(std::string_view list, uint32_t &flags, std::string &error) {
    flags = 0;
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
        if (comma == std::string_view::npos) return true;
        start = comma + 1;
    }
}

// The one-shot string entry point honours FLAG_KEEP_NUL and
// FLAG_REPLACE_INVALID only; any other choice would be silently lost.
std::string check_combination(const Options &o, const Said &said) {
    if (said.replace_invalid && said.illegal && *said.illegal == 0)
        return "--replace-invalid also replaces illegal input; it cannot be combined with --illegal=error";
    if (o.string_mode) {
        if (said.illegal && (*said.illegal & (FLAG_ILLEGAL_DISCARD | FLAG_ILLEGAL_REPLACE_HEX)) != 0)
            return "--string honours --illegal=error|replace only";
        if (said.non_identical != 0) return "--string honours --non-identical=keep only";
        if (said.restore != 0) return "--string cannot restore hex forms (--restore)";
    }
    return "";
}

}  // namespace

ParsedCommandLine parse_command_line(int argc, const char *const *argv) {
    ParsedCommandLine result;
    Options &o = result.options;
    Said said;
    std::string &error = result.error;

    bool options_done = false;
    for (int i = 1; i < argc && error.empty(); ++i) {
        const std::string_view arg = argv[i];
        if (options_done || arg == "-" || arg.empty() || arg[0] != '-') {
            o.files.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            options_done = true;
            continue;
        }

        // Short options: -h, -V, -o FILE, -oFILE.
        if (arg[1] != '-') {
            if (arg == "-h") {
                o.action = Action::help;
            } else if (arg == "-V") {
                o.action = Action::version;
            } else if (arg.substr(0, 2) == "-o") {
                if (arg.size() > 2) {
                    o.output = std::string(arg.substr(2));
                } else if (i + 1 < argc) {
                    o.output = argv[++i];
                } else {
                    error = "option -o needs a file name";
                }
                if (error.empty() && o.output.empty()) error = "option -o needs a file name";
            } else {
                error = "unknown option '" + std::string(arg) + "'";
            }
            continue;
        }

        const std::string_view body = arg.substr(2);
        const size_t eq = body.find('=');
        const std::string_view name = body.substr(0, eq);
        std::optional<std::string_view> inline_value;
        if (eq != std::string_view::npos) inline_value = body.substr(eq + 1);

        auto flag_option = [&](std::string_view n) {
            if (name != n) return false;
            if (inline_value) error = "option --" + std::string(n) + " takes no value";
            return true;
        };
        // The value of an option that takes one, from "=value" or the next argument.
        auto value = [&]() -> std::optional<std::string_view> {
            if (inline_value) return inline_value;
            if (i + 1 < argc) return std::string_view(argv[++i]);
            error = "option --" + std::string(name) + " needs a value";
            return std::nullopt;
        };

        if (flag_option("help")) {
            o.action = Action::help;
        } else if (flag_option("version")) {
            o.action = Action::version;
        } else if (flag_option("list")) {
            o.action = Action::list;
        } else if (flag_option("replace-invalid")) {
            said.replace_invalid = true;
        } else if (flag_option("keep-nul")) {
            said.keep_nul = true;
        } else if (flag_option("string")) {
            o.string_mode = true;
        } else if (flag_option("stats")) {
            o.stats = true;
        } else if (flag_option("progress")) {
            o.progress = true;
        } else if (name == "input") {
            if (const auto v = value()) {
                if (*v == "eucjp") o.input = InputForm::eucjp;
                else if (*v == "wchar") o.input = InputForm::wchar;
                else error = bad_value(name, *v, "eucjp, wchar");
            }
        } else if (name == "illegal") {
            if (const auto v = value()) {
                said.illegal = lookup(kIllegal, *v);
                if (!said.illegal) error = bad_value(name, *v, words_of(kIllegal));
            }
        } else if (name == "non-identical") {
            if (const auto v = value()) {
                const auto f = lookup(kNonIdentical, *v);
                if (f) said.non_identical = *f;
                else error = bad_value(name, *v, words_of(kNonIdentical));
            }
        } else if (name == "restore") {
            if (const auto v = value()) parse_restore_list(*v, said.restore, error);
        } else if (name == "module-dir") {
            if (const auto v = value()) {
                o.module_dir = std::string(*v);
                if (o.module_dir.empty()) error = "option --module-dir needs a directory";
            }
        } else if (name == "output") {
            if (const auto v = value()) {
                o.output = std::string(*v);
                if (o.output.empty()) error = "option --output needs a file name";
            }
        } else {
            error = "unknown option '--" + std::string(name) + "'";
        }
    }
    if (!error.empty()) return result;

    error = check_combination(o, said);
    o.flags = said.illegal.value_or(0) | said.non_identical | said.restore |
              (said.replace_invalid ? uint32_t{FLAG_REPLACE_INVALID} : 0u) | (said.keep_nul ? uint32_t{FLAG_KEEP_NUL} : 0u);
    return result;
}

}  // namespace icvconv
