// Finding the module for icvconv: --module-dir alone, else the directory in
// WUK_ICONV_MODULE_DIR and then the module directory of icvconv's own tree,
// found from the binary's location, so that a build tree and an installed
// tree (wherever it was copied to) each use their own module.
#pragma once

#include <string>
#include <vector>

#include "cli/options.h"
#include "wuk-iconv/icv_host.h"

namespace icvconv {

// A module by the source and target names of its file.
struct ModuleName {
    const char *from, *to;
};

// The module of the way to Unicode, which --version reports.
inline constexpr ModuleName kForwardModule = {ICV_HOST_EUCJP_WCHAR, ICV_HOST_UTF16LE};

// The module a conversion runs on: the forward one, or a reverse one by its target.
ModuleName module_for(const Options &o);

// The directories to look in, in order, without duplicates.
std::vector<std::string> module_search_dirs(const std::string &module_dir_option);

// Loads the module from the first directory that holds it. Returns false
// with a message naming the file or the directories searched.
bool load_module(icv_module &module, const ModuleName &name, const std::vector<std::string> &dirs,
                 std::string &error);

// Writes the modules of each directory to standard output, one line each
// with its interface version. Returns the number of loadable modules.
int list_modules(const std::vector<std::string> &dirs);

}  // namespace icvconv
