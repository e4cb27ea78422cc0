// The values icvconv's options take: the words of the error-policy options
// and their flags, the encoding names of -f and -t with the charsets of the
// glibc package, and -j's count; each read, and the message for a bad one.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "gconv/charset_names.h"
#include "cli/options.h"
#include "wuk-iconv/wuk_iconv.h"

namespace icvconv {

struct Choice {
    const char *word;
    uint32_t flags;
};

// The flags of each word. --illegal=replace is the module's FLAG_REPLACE_INVALID,
// which also replaces an incomplete tail.
inline constexpr Choice kIllegal[] = {
    {"error", 0},
    {"discard", FLAG_ILLEGAL_DISCARD},
    {"hex", FLAG_ILLEGAL_REPLACE_HEX},
    {"replace", FLAG_REPLACE_INVALID},
};
inline constexpr Choice kNonIdentical[] = {
    {"keep", 0},
    {"discard", FLAG_NON_IDENTICAL_DISCARD},
    {"hex", FLAG_NON_IDENTICAL_REPLACE_HEX},
    {"skip", FLAG_NON_IDENTICAL_TRANSLITERATE},
};
inline constexpr Choice kRestore[] = {
    {"none", 0},
    {"illegal", FLAG_ILLEGAL_RESTORE_HEX},
    {"non-identical", FLAG_NON_IDENTICAL_RESTORE_HEX},
};

constexpr uint32_t bits_of(std::span<const Choice> choices) {
    uint32_t bits = 0;
    for (const Choice &c : choices) bits |= c.flags;
    return bits;
}
inline constexpr uint32_t kIllegalBits = bits_of(kIllegal);
inline constexpr uint32_t kNonIdenticalBits = bits_of(kNonIdentical);
inline constexpr uint32_t kRestoreBits = bits_of(kRestore);

std::optional<uint32_t> lookup(std::span<const Choice> choices, std::string_view word);
// The words, separated by ", ".
std::string words_of(std::span<const Choice> choices);
// The word of exactly these flags; empty for none.
std::string word_of(std::span<const Choice> choices, uint32_t flags);
// The restore list of these flags ("illegal,non-identical"), "none" for none.
std::string restore_words(uint32_t flags);
// The options a variant's flags stand for: the choices other than the
// defaults.
std::string options_of(uint32_t flags);

std::string bad_value(std::string_view option, std::string_view value, const std::string &allowed);
// Sets error and returns false on a bad restore list.
bool parse_restore_list(std::string_view list, std::optional<uint32_t> &said, std::string &error);
// -j's value: a count of workers, 0 for one per CPU.
bool parse_jobs(std::string_view value, int &jobs);

// The charset the glibc package registers under `name` (a source alone,
// or with a variant's suffix); null for none.
struct PackageCharset {
    std::string name;
    InputForm form;
    const wuk_gconv::Variant *variant;
};
const PackageCharset *find_package_charset(std::string_view name);

// The input form -f names, as an encoding of its own; false for a name of
// none (a package charset may still be one).
bool find_input_name(std::string_view name, InputForm &form);
// The output form -t names from EUC-JP; false for none.
bool find_output_name(std::string_view name, OutputForm &form);
// The target -t names from Unicode, as an encoding of its own; false for
// none (a package charset may still be one).
bool find_euc_target_name(std::string_view name, EucTarget &target);
// The target a package charset's form names as -t.
constexpr EucTarget euc_target_of(InputForm form) {
    return form == InputForm::wchar ? EucTarget::process_code : EucTarget::text;
}
// Whether a target restores hex forms: process code takes none.
constexpr bool target_restores(EucTarget target) { return target == EucTarget::text; }
// The names -f accepts and the names -t accepts, each separated by ", ".
std::string input_names();
std::string output_names();

std::string unsupported(std::string_view option, std::string_view name, const std::string &supported);

}  // namespace icvconv
