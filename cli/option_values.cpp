// The values of icvconv's options, read and named. Encoding names match
// ignoring case, '-' and '_', as the peers match theirs, so EUC-JP, eucJP,
// EUC_JP and eucjp are one name.
#include "cli/option_values.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <vector>

namespace icvconv {
namespace {

// The encoding names of -f and -t.
struct CodeNames {
    const char *what;
    const char *const *names;
    // The arrays are reached through a plain pointer, which carries no length, so the count
    // travels with it. The constants below take it from std::size, so a name added to an array is
    // picked up without another edit.
    size_t count;
};
// One entry covers every spelling that differs only in case, '-' or '_', so a new entry is needed
// only when the folded text differs: "eucJP" is already matched by "EUC-JP", while "X-EUC-JP"
// folds to "xeucjp" and needs its own.
constexpr const char *kEucjpTextNames[] = {"EUC-JP", "UJIS", "X-EUC-JP", "EUCJIS", "csEUCPkdFmtJapanese",
                                           "Extended_UNIX_Code_Packed_Format_for_Japanese"};
constexpr const char *kProcessCodeNames[] = {"wchar_t-eucJP", "eucJP-wchar"};
constexpr const char *kUtf16leNames[] = {"UTF-16LE", "X-UTF-16LE", "UnicodeLittleUnmarked"};
constexpr const char *kUtf8Names[] = {"UTF-8"};

// A form and its names.
template <typename Form>
struct FormNames {
    Form form;
    CodeNames code;
};
using InputNames = FormNames<InputForm>;
using OutputNames = FormNames<OutputForm>;

using TargetNames = FormNames<EucTarget>;

// These four are shared by the input, output and target tables below, so a name added here is
// accepted by -f and -t alike wherever the encoding appears.
constexpr CodeNames kEucjpText = {"EUC-JP text", kEucjpTextNames, std::size(kEucjpTextNames)};
constexpr CodeNames kProcessCode = {"eucJP process code", kProcessCodeNames, std::size(kProcessCodeNames)};
constexpr CodeNames kUtf16le = {wuk_utf8::facts_of(OutputForm::utf16le).name, kUtf16leNames, std::size(kUtf16leNames)};
constexpr CodeNames kUtf8 = {wuk_utf8::facts_of(OutputForm::utf8).name, kUtf8Names, std::size(kUtf8Names)};

// The order of the rows is the order in which names are listed in messages, and also the search
// order: the first row that matches wins.
constexpr InputNames kInputNames[] = {
    {InputForm::eucjp, kEucjpText},
    {InputForm::wchar, kProcessCode},
    {InputForm::utf8, kUtf8},
    {InputForm::utf16le, kUtf16le},
};

// Each output form -t takes from EUC-JP, by the name of its form.
constexpr OutputNames kOutputNames[] = {
    {OutputForm::utf16le, kUtf16le},
    {OutputForm::utf8, kUtf8},
};

// Each target -t takes from Unicode.
constexpr TargetNames kTargetNames[] = {
    {EucTarget::text, kEucjpText},
    {EucTarget::process_code, kProcessCode},
};

// Both sides of a comparison go through this, so "EUC_JP" and "eucjp" both become "eucjp". Any
// other character, '/' included, is kept and must match.
std::string folded(std::string_view name) {
    std::string s;
    for (char ch : name)
        if (ch != '-' && ch != '_') s += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
}

// iconv(1) writes suffixes after "//"; an empty one means nothing.
bool same_name(std::string_view given, std::string_view name) {
    // Only one bare "//" at the end is dropped: "UTF-8//" matches "UTF-8", but "UTF-8//IGNORE"
    // keeps its suffix, matches nothing here and ends in the message of unsupported().
    if (given.size() >= 2 && given.substr(given.size() - 2) == "//") given.remove_suffix(2);
    return folded(given) == folded(name);
}

bool names(const CodeNames &code, std::string_view name) {
    return std::any_of(code.names, code.names + code.count, [&](const char *n) { return same_name(name, n); });
}

// The charsets the project's glibc package registers, by their names there:
// each source alone, and with each variant's suffix.
const std::vector<PackageCharset> &package_charsets() {
    // Built on the first call and never changed afterwards, so the pointers find_package_charset
    // hands out stay valid while the program runs.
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

// Callers spell out Form because it cannot be deduced through the conversion from an array to a
// span. On failure form is left untouched, so it may be read only after a true result.
template <typename Form>
bool find_form(std::span<const FormNames<Form>> table, std::string_view name, Form &form) {
    for (const FormNames<Form> &row : table)
        if (names(row.code, name)) {
            form = row.form;
            return true;
        }
    return false;
}

std::string listed(const CodeNames &code) {
    std::string s;
    for (size_t i = 0; i < code.count; ++i) s += (i ? ", " : "") + std::string(code.names[i]);
    return s;
}

// An input form's names: its own, then the package's charsets of that form.
std::string listed(const InputNames &input) {
    std::string s = listed(input.code);
    for (const PackageCharset &c : package_charsets())
        if (c.form == input.form) s += ", " + c.name;
    return s;
}

// A target's names: its own, then the package's charsets of that target
// whose variant it honours.
std::string listed(const TargetNames &target) {
    std::string s = listed(target.code);
    // The target is compared rather than the input form, since a charset's form says what -f would
    // read. Process code takes no restore, so charsets whose variant carries a restore flag are
    // left out of its list; the text target lists them all.
    for (const PackageCharset &c : package_charsets())
        if (euc_target_of(c.form) == target.form && (target_restores(target.form) || (c.variant->flags & kRestoreBits) == 0))
            s += ", " + c.name;
    return s;
}

}  // namespace

// Unlike encoding names, these words must match exactly, case included. An empty optional means an
// unknown word, which differs from a found word whose flags are 0, such as "error" or "keep"; test
// the optional itself and not its value.
std::optional<uint32_t> lookup(std::span<const Choice> choices, std::string_view word) {
    for (const Choice &c : choices)
        if (word == c.word) return c.flags;
    return std::nullopt;
}

std::string words_of(std::span<const Choice> choices) {
    std::string s;
    for (const Choice &c : choices) s += (s.empty() ? "" : ", ") + std::string(c.word);
    return s;
}

// The comparison is for equality, so callers mask the flags down to one group first; bits of
// another group would keep every word from matching.
std::string word_of(std::span<const Choice> choices, uint32_t flags) {
    for (const Choice &c : choices)
        if (c.flags == flags) return c.word;
    return "";
}

std::string restore_words(uint32_t flags) {
    std::string s;
    // The word "none" has flags 0 and would pass the bit test for any input, so it is skipped in
    // the loop and given only when nothing else was added. The words are joined by a bare comma,
    // the form parse_restore_list reads back.
    for (const Choice &c : kRestore)
        if (c.flags != 0 && (flags & c.flags) == c.flags) {
            if (!s.empty()) s += ',';
            s += c.word;
        }
    return s.empty() ? "none" : s;
}

// Each group is masked and named separately. A group without a bit set is at its default and is
// left out, so flags of 0 give an empty string.
std::string options_of(uint32_t flags) {
    std::string s;
    const auto add = [&](const std::string &option) { s += (s.empty() ? "" : " ") + option; };
    if (flags & kIllegalBits) add("--illegal=" + word_of(kIllegal, flags & kIllegalBits));
    if (flags & kNonIdenticalBits) add("--non-identical=" + word_of(kNonIdentical, flags & kNonIdenticalBits));
    if (flags & kRestoreBits) add("--restore=" + restore_words(flags & kRestoreBits));
    return s;
}

std::string bad_value(std::string_view option, std::string_view value, const std::string &allowed) {
    return "invalid value '" + std::string(value) + "' for --" + std::string(option) + " (choose from " +
           allowed + ")";
}

// Words are combined with OR, so repeats do no harm and "none,illegal" means the same as
// "illegal". said is written only once the whole list has been read, so a bad word leaves it as it
// was.
bool parse_restore_list(std::string_view list, std::optional<uint32_t> &said, std::string &error) {
    uint32_t flags = 0;
    size_t start = 0;
    while (true) {
        const size_t comma = list.find(',', start);
        // For "illegal,non-identical" the first comma is at 7, so the word is characters 0 to 6
        // and the next search starts at 8. Without a further comma npos serves as the length and
        // takes the rest. An empty list or a trailing comma gives an empty word, which is refused
        // as a bad value.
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

bool parse_jobs(std::string_view value, int &jobs) {
    // At most six characters keep n at 999999 or below, so the sum cannot overflow an int. A sign
    // is refused with the other non-digits, so -1 in Options::jobs can only be the default.
    if (value.empty() || value.size() > 6) return false;
    int n = 0;
    for (char ch : value) {
        if (ch < '0' || ch > '9') return false;
        n = n * 10 + (ch - '0');
    }
    jobs = n;
    return true;
}

// The result points into the shared list and is not the caller's to free.
const PackageCharset *find_package_charset(std::string_view name) {
    for (const PackageCharset &c : package_charsets())
        if (same_name(name, c.name)) return &c;
    return nullptr;
}

// take_from asks this before find_package_charset, so a name found in both is taken as the plain
// encoding and brings no variant.
bool find_input_name(std::string_view name, InputForm &form) {
    return find_form<InputForm>(kInputNames, name, form);
}

bool find_output_name(std::string_view name, OutputForm &form) {
    return find_form<OutputForm>(kOutputNames, name, form);
}

bool find_euc_target_name(std::string_view name, EucTarget &target) {
    return find_form<EucTarget>(kTargetNames, name, target);
}

std::string input_names() {
    std::string s;
    for (const InputNames &input : kInputNames) s += (s.empty() ? "" : ", ") + listed(input);
    return s;
}

std::string output_names() {
    std::string s;
    for (const OutputNames &output : kOutputNames) s += (s.empty() ? "" : ", ") + listed(output.code);
    // The separator is unconditional because kOutputNames has rows, so s is never empty by now.
    for (const TargetNames &target : kTargetNames) s += ", " + listed(target);
    return s;
}

std::string unsupported(std::string_view option, std::string_view name, const std::string &supported) {
    // iconv(1)'s //IGNORE and //TRANSLIT have options of their own here.
    if (name.find("//") != std::string_view::npos)
        return "no suffix is supported in '" + std::string(name) + "' for " + std::string(option) +
               " (for //IGNORE use -c; the error policy options choose the rest)";
    return "unsupported encoding '" + std::string(name) + "' for " + std::string(option) + " (supported: " +
           supported + "; case, '-' and '_' do not matter)";
}

std::string supported_names() {
    std::string s;
    for (const InputNames &input : kInputNames) s += "-f " + std::string(input.code.what) + ": " + listed(input) + "\n";
    std::string sources, suffixes;
    for (const wuk_gconv::SourceName &source : wuk_gconv::kSources)
        sources += (sources.empty() ? "" : " and ") + std::string(source.name);
    // The variant with an empty suffix is the source's plain name and has nothing to show here.
    // The others are printed with the options their flags stand for.
    for (const wuk_gconv::Variant &v : wuk_gconv::kVariants)
        if (*v.suffix != '\0')
            suffixes += (suffixes.empty() ? "" : ", ") + std::string(v.suffix) + " (" + options_of(v.flags) + ")";
    s += "-f suffixes of " + sources + ": " + suffixes + "\n";
    for (const OutputNames &output : kOutputNames)
        s += "-t " + std::string(output.code.what) + ": " + listed(output.code) + "\n";
    for (const TargetNames &target : kTargetNames)
        s += "-t " + std::string(target.code.what) + " (from UTF-8 or UTF-16LE): " + listed(target) + "\n";
    return s;
}

}  // namespace icvconv
