// Module directories, loading, and the --list report.
#include "cli/module_lookup.h"

#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/recorded_module_dir.h"


namespace icvconv {
namespace {

// The directory of the running program, from /proc/self/exe.
std::string program_dir() {
    char path[ICV_HOST_PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "";
    path[n] = '\0';
    char *slash = std::strrchr(path, '/');
    if (slash == nullptr) return "";
    *slash = '\0';
    return path;
}

// A path with its symbolic links resolved, or as given when it does not exist.
std::string resolved(const std::string &path) {
    char real[PATH_MAX];
    return realpath(path.c_str(), real) != nullptr ? real : path;
}

// The module directory of the tree the running binary belongs to: the build
// tree's when it runs from where the build put it, else the installed tree's
// beside its bin directory. Only that tree is searched, so a binary never
// loads another tree's module. Without /proc its location is unknown: an
// installed binary then takes the directory recorded when it was
// installed, a build tree's has none.
std::string own_tree_module_dir() {
    const std::string here = program_dir();
    if (here.empty()) return recorded_module_dir();
    if (resolved(here) == resolved(ICVCONV_BUILD_BIN_DIR)) return ICVCONV_BUILD_MODULE_DIR;
    return resolved(here + "/" ICVCONV_MODULE_DIR_FROM_BINDIR);
}

void add(std::vector<std::string> &dirs, const std::string &dir) {
    if (!dir.empty() && std::find(dirs.begin(), dirs.end(), dir) == dirs.end()) dirs.push_back(dir);
}

bool holds_module(const std::string &dir, const ModuleName &name) {
    char path[ICV_HOST_PATH_MAX];
    return icv_host_module_path(dir.c_str(), name.from, name.to, path, sizeof path) == 0 && access(path, F_OK) == 0;
}

struct ListContext {
    int loadable = 0;
};

void print_module(const char *from, const char *to, const char *path, int32_t version, const char *error,
                  void *context) {
    auto *list = static_cast<ListContext *>(context);
    if (error != nullptr) {
        std::printf("  %s -> %s  not loadable: %s\n", from, to, error);
        return;
    }
    ++list->loadable;
    std::printf("  %s -> %s  version %d  %s\n", from, to, static_cast<int>(version), path);
}

}  // namespace

std::vector<std::string> module_search_dirs(const std::string &module_dir_option) {
    std::vector<std::string> dirs;
    if (!module_dir_option.empty()) {
        dirs.push_back(module_dir_option);
        return dirs;
    }
    const char *env = std::getenv(ICV_HOST_DIR_ENV);
    if (env != nullptr && *env != '\0') add(dirs, env);
    add(dirs, own_tree_module_dir());
    return dirs;
}

ModuleName module_for(const Options &o) {
    if (!from_unicode(o.input)) return kForwardModule;
    return {ICV_HOST_UTF16LE, o.euc_to == EucTarget::process_code ? ICV_HOST_EUCJP_WCHAR : ICV_HOST_EUCJP};
}

bool load_module(icv_module &module, const ModuleName &name, const std::vector<std::string> &dirs,
                 std::string &error) {
    char message[ICV_HOST_ERROR_MAX] = "";
    // The first directory holding the module decides: a fault in its module
    // is the message, not a reason to try another.
    std::string searched;
    for (const std::string &dir : dirs) {
        if (!holds_module(dir, name)) {
            searched += (searched.empty() ? "" : ", ") + dir;
            continue;
        }
        if (icv_host_load(&module, dir.c_str(), name.from, name.to, message, sizeof message) == 0) return true;
        error = message;
        return false;
    }
    error = std::string(name.from) + "_TO_" + name.to + ".so: no module found (searched: " +
            (searched.empty() ? "nothing" : searched) + "); name its directory with --module-dir=DIR or " +
            ICV_HOST_DIR_ENV + "=DIR";
    return false;
}

int list_modules(const std::vector<std::string> &dirs) {
    ListContext list;
    for (const std::string &dir : dirs) {
        std::printf("%s:\n", dir.c_str());
        std::fflush(stdout);
        const int files = icv_host_list(dir.c_str(), print_module, &list);
        if (files < 0) std::printf("  cannot read the directory: %s\n", std::strerror(errno));
        else if (files == 0) std::printf("  no modules\n");
    }
    return list.loadable;
}

}  // namespace icvconv
