// The checks between options: a variant's name against the error-policy
// options, the combinations the conversion cannot honour, and what -c and
// the variant add where nothing else was said.
#include "cli/option_checks.h"

#include <algorithm>
#include <iterator>
#include <span>

#include "cli/option_values.h"
#include "wuk-iconv/wuk_iconv.h"

namespace icvconv {
namespace {

constexpr bool is_choice(std::span<const Choice> choices, uint32_t flags) {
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
    return said.variant_option + " " + said.variant_name + " means " + options_of(flags) +
           " and no other error policy; " + option + " contradicts it";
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

// The option that asked for restoring: the variant's name when it did.
std::string restore_option(const Said &said) {
    return said.variant != nullptr && (said.variant->flags & kRestoreBits) ? said.variant_option + " " + said.variant_name
                                                                           : std::string("--restore");
}

// The way back, from UTF-8 or UTF-16LE into EUC-JP text or process code:
// -f and -t must name both ends of it, and it has no string mode.
std::string check_way_back(const Options &o, const Said &said) {
    if (said.from && !from_unicode(*said.from))
        return "-f " + said.from_name + " and -t " + said.to_name + " are both Japanese EUC; -t " + said.to_name +
               " converts from -f UTF-8 or UTF-16LE";
    if (said.to)
        return "-f " + said.from_name + " converts to EUC-JP text or process code (-t EUC-JP, EUC-JP-WUK, "
               "wchar_t-eucJP), not to -t " + said.to_name;
    if (said.input) return "--input names an EUC-JP input form; from Unicode -f names the input";
    if (o.string_mode) return "--string converts EUC-JP input only";
    const uint32_t restore = said.restore.value_or(0) | (said.variant != nullptr ? said.variant->flags & kRestoreBits : 0);
    if (restore != 0 && !target_restores(said.to_euc.value_or(EucTarget::text)))
        return restore_option(said) + " restores hex forms, which -t " + said.to_name +
               " (process code) does not; restoring is for -t EUC-JP";
    return "";
}

// The one-shot string entry point honours FLAG_KEEP_NUL and
// FLAG_REPLACE_INVALID only; any other choice would be silently lost.
std::string check_combination(const Options &o, const Said &said, bool back) {
    if (said.from && said.input && *said.from != *said.input)
        return "-f names one input form and --input the other";
    if (said.replace_invalid && said.illegal && *said.illegal == 0)
        return "--replace-invalid also replaces illegal input; it cannot be combined with --illegal=error";
    if (back) {
        if (said.keep_nul) return "--keep-nul applies to --string only (streaming always converts NUL)";
        return "";
    }
    // The module counts a U+FFFD written for bad input as a non-identical
    // character, so the discard -c brings would drop the replacements too.
    if (said.omit && !said.non_identical && (said.replace_invalid || said.illegal == uint32_t{FLAG_REPLACE_INVALID}))
        return "-c would drop the U+FFFD that --replace-invalid or --illegal=replace writes; name --non-identical";
    if (!wuk_utf8::form_takes(o.to, said.restore.value_or(0)))
        return restore_option(said) + " restores hex forms to the raw bytes they stand for, which " +
               wuk_utf8::facts_of(o.to).name + " output cannot hold (use -t UTF-16LE)";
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

}  // namespace

std::string settle(Options &o, Said &said) {
    // -t naming EUC-JP, or -f naming Unicode, is the way back; without -f
    // it reads UTF-8, without -t it writes EUC-JP text.
    const bool back = said.to_euc || (said.from && from_unicode(*said.from));
    if (back) {
        const std::string error = check_way_back(o, said);
        if (!error.empty()) return error;
        o.euc_to = said.to_euc.value_or(EucTarget::text);
    } else if (said.to) {
        o.to = *said.to;
    }
    if (said.variant != nullptr) {
        const std::string error = contradicts_variant(said);
        if (!error.empty()) return error;
        take_variant(said);
    }
    const std::string error = check_combination(o, said, back);
    o.input = said.from.value_or(said.input.value_or(back ? InputForm::utf8 : InputForm::eucjp));
    // -c omits what cannot be converted: illegal input and characters
    // without a Unicode counterpart, where no other choice is named.
    if (said.omit) {
        if (!said.illegal) said.illegal = FLAG_ILLEGAL_DISCARD;
        if (!said.non_identical) said.non_identical = FLAG_NON_IDENTICAL_DISCARD;
    }
    // Characters without a Unicode counterpart become U+FFFD silently only
    // where no choice was made about them.
    // The way back replaces nothing unless told to, so says nothing of it.
    o.irreversible_note = !back && !said.non_identical && !o.stats && !o.silent;
    o.flags = said.illegal.value_or(0) | said.non_identical.value_or(0) | said.restore.value_or(0) |
              (said.replace_invalid ? uint32_t{FLAG_REPLACE_INVALID} : 0u) | (said.keep_nul ? uint32_t{FLAG_KEEP_NUL} : 0u);
    return error;
}

}  // namespace icvconv
