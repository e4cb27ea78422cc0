// Options named from the table, for messages and for the list of them all.
#include "cli/option_table.h"

#include <vector>

#include "cli/options.h"

namespace icvconv {

std::string option_name(int code, bool written_long) {
    for (const option &o : kLongOptions)
        if (o.name != nullptr && o.val == code && (written_long || code >= kInput)) return "--" + std::string(o.name);
    return "-" + std::string(1, static_cast<char>(code));
}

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

std::vector<std::string> known_options() {
    std::vector<std::string> all = {"-?"};
    for (const char *c = kShortOptions; *c != '\0'; ++c)
        if (*c != ':') all.push_back({'-', *c});
    for (const option &o : kLongOptions)
        if (o.name != nullptr) all.push_back("--" + std::string(o.name));
    return all;
}

}  // namespace icvconv
