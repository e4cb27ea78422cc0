// Finding the module for icvconv: --module-dir alone, else the directory in
// WUK_ICONV_MODULE_DIR and then the module directory of icvconv's own tree,
// found from the binary's location, so that a build tree and an installed
// tree (wherever it was copied to) each use their own module.
#pragma once

#include <string>
#include <vector>

#include "wuk-iconv/icv_host.h"

namespace icvconv {

inline constexpr const char *kFromCode = ICV_HOST_EUCJP_WCHAR;
inline constexpr const char *kToCode = ICV_HOST_UTF16LE;

// The directories to look in, in order, without duplicates.
std::vector<std::string> module_search_dirs(const std::string &module_dir_option);

// Loads the module from the first directory that holds it. Returns false
// with a message naming the file or the directories searched.
bool load_module(icv_module &module, const std::vector<std::string> &dirs, std::string &error);

// Writes the modules of each directory to standard output, one line each
// with its interface version. Returns the number of loadable modules.
int list_modules(const std::vector<std::string> &dirs);

}  // namespace icvconv
