// Finding the module for icvconv: --module-dir, else the directories the
// host searches, with the installed module directory next to an installed
// icvconv ahead of the directory compiled into the host, so that an
// installed tree works wherever it was copied to.
#pragma once

#include <string>
#include <vector>

#include "icv_host.h"

namespace icvconv {

inline constexpr const char *kFromCode = "wchar_t-eucJP";
inline constexpr const char *kToCode = "UTF-16LE";

// The directories to look in, in order, without duplicates.
std::vector<std::string> module_search_dirs(const std::string &module_dir_option);

// Loads the module from the first directory that holds it. Returns false
// with a message naming the file or the directories searched.
bool load_module(icv_module &module, const std::vector<std::string> &dirs, std::string &error);

// Writes the modules of each directory to standard output, one line each
// with its interface version. Returns the number of loadable modules.
int list_modules(const std::vector<std::string> &dirs);

}  // namespace icvconv
