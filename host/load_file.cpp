// Loading a module from a named file: the file checked, opened, its
// interface version and entry points bound, its helpers looked up and its
// builder checked once. C library calls only, so that
// the gconv adapter, which links this file alone of the loader, needs
// nothing but libc.
#include "wuk-iconv/icv_host.h"

#include "host/module_files.h"
#include "eucjp/text_decoder.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace icv_host_files {

void set_error(char *error, size_t size, const char *format, ...) {
    if (error == nullptr || size == 0) return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(error, size, format, args);
    va_end(args);
}

}  // namespace icv_host_files

using namespace icv_host_files;

namespace {

template <typename F>
bool bind(const icv_module *m, const char *name, F &slot) {
    void *p = icv_host_symbol(m, name);
    slot = reinterpret_cast<F>(p);
    return p != nullptr;
}

// What later calls would otherwise look up and check on every run: the
// helpers (a module may lack them; a run that needs one reports it), the
// builder, and a descriptor to copy (a module that cannot open one now is
// left to fail when a run opens its own).
void find_out_once(icv_module *m) {
    bind(m, "__get_eucwchar", m->get_eucwchar);
    bind(m, "__icv_illegal", m->illegal);
    bind(m, "__icv_invalid", m->invalid);
    bind(m, "__icv_non_identical", m->non_identical);
    m->eucjp_builder = m->get_eucwchar != nullptr && eucjp::builder_agrees(m->get_eucwchar);
    icv_state *cd = m->open_attr(0, nullptr);
    if (cd != ICV_OPEN_FAILED) {
        m->initial = *cd;
        m->has_initial = 1;
        m->close(cd);
    }
}

}  // namespace

extern "C" {

int icv_host_module_path(const char *dir, const char *from, const char *to, char *path, size_t size) {
    const int n = std::snprintf(path, size, "%s/%s%s%s%s", dir, from, kJoin, to, kSuffix);
    return n >= 0 && static_cast<size_t>(n) < size ? 0 : -1;
}

int icv_host_load_file(icv_module *m, const char *path, char *error, size_t error_size) {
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
    m->version = *version;
    if (m->version != ICV_HOST_VERSION) {
        set_error(error, error_size, "%s: unsupported interface version %d (expected %d)", path,
                  static_cast<int>(m->version), ICV_HOST_VERSION);
        icv_host_unload(m);
        return -1;
    }

    const char *missing = nullptr;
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
    find_out_once(m);
    return 0;
}

void *icv_host_symbol(const icv_module *m, const char *name) {
    return m->handle != nullptr ? dlsym(m->handle, name) : nullptr;
}

void icv_host_unload(icv_module *m) {
    if (m->handle != nullptr) dlclose(m->handle);
    m->handle = nullptr;
    m->open = nullptr;
    m->open_attr = nullptr;
    m->close = nullptr;
    m->iconvctl = nullptr;
    m->iconv = nullptr;
    m->iconvstr = nullptr;
    m->get_eucwchar = nullptr;
    m->illegal = nullptr;
    m->invalid = nullptr;
    m->non_identical = nullptr;
    m->eucjp_builder = 0;
    m->has_initial = 0;
}

}  // extern "C"
