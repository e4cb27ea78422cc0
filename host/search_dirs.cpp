// Finding a module by its charsets in the search directories, and listing
// the modules of a directory. Part of the host library only: it builds
// names with the C++ library, which the gconv adapter does not link.
#include "wuk-iconv/icv_host.h"

#include "host/installed_module_dir.h"
#include "host/module_files.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace icv_host_files;

extern "C" {

// Gives the environment's directory first, then the installed one, so the first takes precedence
// wherever the list is walked in order. Unset or empty entries are skipped. The stored pointers
// are borrowed: the one from getenv holds only while the environment is left unchanged.
size_t icv_host_search_dirs(const char **dirs, size_t max) {
    const char *candidates[] = {std::getenv(ICV_HOST_DIR_ENV), icv_host_installed_module_dir};
    size_t n = 0;
    for (const char *dir : candidates)
        if (dir != nullptr && *dir != '\0' && n < max) dirs[n++] = dir;
    return n;
}

// A given dir is the only place tried. With a null dir, the first directory that has the file
// decides the result.
int icv_host_load(icv_module *m, const char *dir, const char *from, const char *to, char *error,
                  size_t error_size) {
    char path[ICV_HOST_PATH_MAX];
    if (dir != nullptr) {
        if (icv_host_module_path(dir, from, to, path, sizeof path) != 0) {
            set_error(error, error_size, "%s: module directory name too long", dir);
            return -1;
        }
        return icv_host_load_file(m, path, error, error_size);
    }

    const char *dirs[4];
    const size_t n = icv_host_search_dirs(dirs, 4);
    std::string tried;
    for (size_t i = 0; i < n; ++i) {
        // A directory whose full path does not fit is passed over and does not appear in the
        // searched list.
        if (icv_host_module_path(dirs[i], from, to, path, sizeof path) != 0) continue;
        // Only existence is tested, so a file that is present but fails to load ends the search
        // with its own error instead of being hidden by a later directory.
        if (access(path, F_OK) == 0) return icv_host_load_file(m, path, error, error_size);
        tried += tried.empty() ? "" : ", ";
        tried += dirs[i];
    }
    std::memset(m, 0, sizeof *m);
    set_error(error, error_size, "%s%s%s%s: no module found (searched: %s)", from, kJoin, to, kSuffix,
              tried.empty() ? "nothing" : tried.c_str());
    return -1;
}

// Returns the number of matching names, or -1 when the directory cannot be opened. A module that
// fails to load is still counted and passed to each, with version 0 and its error text; a null
// error means it loaded. The strings last only for the duration of the callback.
int icv_host_list(const char *dir,
                  void (*each)(const char *, const char *, const char *, int32_t, const char *, void *),
                  void *context) {
    DIR *d = opendir(dir);
    if (d == nullptr) return -1;
    std::vector<std::string> names;
    while (const dirent *e = readdir(d)) {
        const std::string name = e->d_name;
        const size_t join = name.find(kJoin);
        // The size check comes first because the subtraction after it is unsigned and would wrap
        // for a name shorter than the suffix.
        if (join == std::string::npos || name.size() <= std::strlen(kSuffix) ||
            name.compare(name.size() - std::strlen(kSuffix), std::string::npos, kSuffix) != 0)
            continue;
        names.push_back(name);
    }
    closedir(d);
    // readdir promises no order, so sorting makes the listing repeatable.
    std::sort(names.begin(), names.end());

    for (const std::string &name : names) {
        const size_t join = name.find(kJoin);
        const std::string from = name.substr(0, join);
        // What lies between the first kJoin and the suffix: a 28-character name with the join at
        // 13, a 4-character kJoin and a 3-character kSuffix leaves 28 - 13 - 4 - 3 = 8 characters.
        const std::string to = name.substr(join + std::strlen(kJoin),
                                           name.size() - join - std::strlen(kJoin) - std::strlen(kSuffix));
        const std::string path = std::string(dir) + "/" + name;
        icv_module m;
        char error[ICV_HOST_ERROR_MAX] = "";
        const bool ok = icv_host_load_file(&m, path.c_str(), error, sizeof error) == 0;
        each(from.c_str(), to.c_str(), path.c_str(), ok ? m.version : 0, ok ? nullptr : error, context);
        if (ok) icv_host_unload(&m);
    }
    return static_cast<int>(names.size());
}

}  // extern "C"
