// The stand-in host: module lookup, loading and entry-point checks.
#include "icv_host.h"

#include "installed_module_dir.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Turns a source and target name into a file path, loads that shared object and fills the caller's
// icv_module with its entry points. Whether the path comes from names, a search or a directory
// listing, it ends in icv_host_load_file, which checks the file, the interface version and then
// the entry points, in that order. Failures return -1 with text in the caller's buffer. A module
// loaded for listing is unloaded again once its callback returns.
constexpr const char kSuffix[] = ".so";
constexpr const char kJoin[] = "_TO_";

void set_error(char *error, size_t size, const char *format, ...) {
    if (error == nullptr || size == 0) return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(error, size, format, args);
    va_end(args);
}

// F is deduced from the field passed as slot, so the cast follows the field's declared type. A
// missing symbol leaves the slot null.
template <typename F>
bool bind(const icv_module *m, const char *name, F &slot) {
    void *p = icv_host_symbol(m, name);
    slot = reinterpret_cast<F>(p);
    return p != nullptr;
}

}  // namespace

extern "C" {

size_t icv_host_search_dirs(const char **dirs, size_t max) {
    const char *candidates[] = {std::getenv(ICV_HOST_DIR_ENV), icv_host_installed_module_dir};
    size_t n = 0;
    for (const char *dir : candidates)
        if (dir != nullptr && *dir != '\0' && n < max) dirs[n++] = dir;
    return n;
}

int icv_host_module_path(const char *dir, const char *from, const char *to, char *path, size_t size) {
    // snprintf returns the length the whole path needs, without the terminator. With size 10, a
    // 9-character path fits, while a 10-character one gives n == size and is refused because its
    // last character was cut.
    const int n = std::snprintf(path, size, "%s/%s%s%s%s", dir, from, kJoin, to, kSuffix);
    return n >= 0 && static_cast<size_t>(n) < size ? 0 : -1;
}

int icv_host_load_file(icv_module *m, const char *path, char *error, size_t error_size) {
    // Clearing first leaves the handle null on each early return below, so icv_host_unload then
    // has nothing to close.
    std::memset(m, 0, sizeof *m);
    if (std::strlen(path) >= sizeof m->path) {
        set_error(error, error_size, "%s: module path too long", path);
        return -1;
    }
    std::strcpy(m->path, path);

    struct stat st;
    if (stat(path, &st) != 0) {
        set_error(error, error_size, "%s: cannot find module: %s", path, std::strerror(errno));
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        set_error(error, error_size, "%s: not a module file", path);
        return -1;
    }
    if (access(path, R_OK) != 0) {
        set_error(error, error_size, "%s: cannot read module: %s", path, std::strerror(errno));
        return -1;
    }

    dlerror();
    // RTLD_NOW makes an unresolved function fail here, with a message, instead of at its first
    // call. RTLD_LOCAL keeps the entry points, which have the same names in every module, from
    // satisfying symbol lookups of objects loaded later.
    m->handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (m->handle == nullptr) {
        const char *why = dlerror();
        set_error(error, error_size, "%s: cannot load module: %s", path, why ? why : "unknown error");
        return -1;
    }

    const auto *version = static_cast<const int32_t *>(icv_host_symbol(m, "_lib_version"));
    if (version == nullptr) {
        set_error(error, error_size, "%s: not a conversion module: missing symbol _lib_version", path);
        icv_host_unload(m);
        return -1;
    }
    // Copied out because the symbol lies in the module's own memory, which may be unmapped by the
    // unload below.
    m->version = *version;
    if (m->version != ICV_HOST_VERSION) {
        set_error(error, error_size, "%s: unsupported interface version %d (expected %d)", path,
                  static_cast<int>(m->version), ICV_HOST_VERSION);
        icv_host_unload(m);
        return -1;
    }

    const char *missing = nullptr;
    // The chain stops at the first missing name, the one reported; slots already bound are cleared
    // by icv_host_unload.
    if (!bind(m, "_icv_open", m->open)) missing = "_icv_open";
    else if (!bind(m, "_icv_open_attr", m->open_attr)) missing = "_icv_open_attr";
    else if (!bind(m, "_icv_close", m->close)) missing = "_icv_close";
    else if (!bind(m, "_icv_iconvctl", m->iconvctl)) missing = "_icv_iconvctl";
    else if (!bind(m, "_icv_iconv", m->iconv)) missing = "_icv_iconv";
    else if (!bind(m, "_icv_iconvstr", m->iconvstr)) missing = "_icv_iconvstr";
    if (missing != nullptr) {
        set_error(error, error_size, "%s: missing entry point %s", path, missing);
        icv_host_unload(m);
        return -1;
    }
    return 0;
}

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
        // A directory whose path would not fit is passed over and does not appear in the searched
        // list.
        if (icv_host_module_path(dirs[i], from, to, path, sizeof path) != 0) continue;
        if (access(path, F_OK) == 0) return icv_host_load_file(m, path, error, error_size);
        tried += tried.empty() ? "" : ", ";
        tried += dirs[i];
    }
    std::memset(m, 0, sizeof *m);
    set_error(error, error_size, "%s%s%s%s: no module found (searched: %s)", from, kJoin, to, kSuffix,
              tried.empty() ? "nothing" : tried.c_str());
    return -1;
}

// The null check matters: glibc's dlsym takes a null handle as RTLD_DEFAULT and would search the
// whole program.
void *icv_host_symbol(const icv_module *m, const char *name) {
    return m->handle != nullptr ? dlsym(m->handle, name) : nullptr;
}

// Nulling the handle makes a second call harmless; path and version keep their values.
void icv_host_unload(icv_module *m) {
    if (m->handle != nullptr) dlclose(m->handle);
    m->handle = nullptr;
    m->open = nullptr;
    m->open_attr = nullptr;
    m->close = nullptr;
    m->iconvctl = nullptr;
    m->iconv = nullptr;
    m->iconvstr = nullptr;
}

int icv_host_list(const char *dir,
                  void (*each)(const char *, const char *, const char *, int32_t, const char *, void *),
                  void *context) {
    DIR *d = opendir(dir);
    if (d == nullptr) return -1;
    std::vector<std::string> names;
    while (const dirent *e = readdir(d)) {
        const std::string name = e->d_name;
        const size_t join = name.find(kJoin);
        // The length test must precede compare, whose start position would wrap around for a name
        // shorter than the suffix.
        if (join == std::string::npos || name.size() <= std::strlen(kSuffix) ||
            name.compare(name.size() - std::strlen(kSuffix), std::string::npos, kSuffix) != 0)
            continue;
        names.push_back(name);
    }
    closedir(d);
    // readdir gives no fixed order, so names are collected and sorted before the first callback.
    std::sort(names.begin(), names.end());

    for (const std::string &name : names) {
        const size_t join = name.find(kJoin);
        const std::string from = name.substr(0, join);
        // For "a_TO_b.so", join is 1, so the target starts at 5 and has 9 - 1 - 4 - 3 = 1
        // character, "b".
        const std::string to = name.substr(join + std::strlen(kJoin),
                                           name.size() - join - std::strlen(kJoin) - std::strlen(kSuffix));
        const std::string path = std::string(dir) + "/" + name;
        icv_module m;
        char error[ICV_HOST_ERROR_MAX] = "";
        const bool ok = icv_host_load_file(&m, path.c_str(), error, sizeof error) == 0;
        // The strings passed are locals of this iteration, so a callback must copy what it keeps.
        each(from.c_str(), to.c_str(), path.c_str(), ok ? m.version : 0, ok ? nullptr : error, context);
        if (ok) icv_host_unload(&m);
    }
    return static_cast<int>(names.size());
}

}  // extern "C"
