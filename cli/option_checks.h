// What icvconv's options said, and the checks between them before they
// become the options of a conversion.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "gconv/charset_names.h"
#include "cli/options.h"

namespace icvconv {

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
    std::string from_name;           // -f as written
    std::optional<OutputForm> to;    // -t naming UTF-16LE or UTF-8
    std::optional<EucTarget> to_euc;  // -t naming EUC-JP text or process code
    std::string to_name;             // -t as written
    std::string variant_option;      // "-f" or "-t": the option naming a package charset with a suffix
    std::string variant_name;        // that charset, as written
    const wuk_gconv::Variant *variant = nullptr;
};

// Checks what was said against itself and against the options set, and
// sets the input form and the flags of o from it. Returns the usage error,
// empty for none.
std::string settle(Options &o, Said &said);

}  // namespace icvconv
