// The modules loaded once per process: the first caller of each loads and
// checks it under a lock, publishes it with a release store, and every
// later caller reads it with one acquire load. The state is
// constant-initialised (no static constructor); a failed load publishes
// nothing, so a later gconv_init tries again.
#include "gconv/process_module.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cstring>

namespace wuk_gconv {
namespace {

// Each module's charsets, as the host's loader names its file, and whether
// its values must be those the EUC-JP text layer builds.
struct ModuleFile {
    const char *from;
    const char *to;
    bool builds_process_code;
};
enum Role : size_t { kForward, kToText, kToProcessCode, kRoles };
constexpr ModuleFile kFiles[kRoles] = {
    {ICV_HOST_EUCJP_WCHAR, ICV_HOST_UTF16LE, true},
    {ICV_HOST_UTF16LE, ICV_HOST_EUCJP, false},
    {ICV_HOST_UTF16LE, ICV_HOST_EUCJP_WCHAR, true},
};

icv_module loaded[kRoles];
std::atomic<const icv_module *> published[kRoles];
pthread_mutex_t loading = PTHREAD_MUTEX_INITIALIZER;

// The directory this object was loaded from.
bool own_directory(char *dir, size_t size) {
    Dl_info info;
    if (dladdr(reinterpret_cast<void *>(&own_directory), &info) == 0 || info.dli_fname == nullptr) return false;
    const char *slash = std::strrchr(info.dli_fname, '/');
    if (slash == nullptr) return false;
    const size_t n = static_cast<size_t>(slash - info.dli_fname);
    if (n + 1 > size) return false;
    std::memcpy(dir, info.dli_fname, n);
    dir[n] = '\0';
    return true;
}

bool load(const ModuleFile &file, icv_module &m) {
    char dir[ICV_HOST_PATH_MAX], path[ICV_HOST_PATH_MAX];
    if (!own_directory(dir, sizeof dir)) return false;
    if (icv_host_module_path(dir, file.from, file.to, path, sizeof path) != 0) return false;
    if (icv_host_load_file(&m, path, nullptr, 0) != 0) return false;
    if (m.illegal == nullptr || m.non_identical == nullptr || (file.builds_process_code && !m.eucjp_builder) ||
        !m.has_initial) {
        icv_host_unload(&m);
        return false;
    }
    return true;
}

const icv_module *module_of(Role role) {
    if (const icv_module *m = published[role].load(std::memory_order_acquire)) return m;
    pthread_mutex_lock(&loading);
    const icv_module *m = published[role].load(std::memory_order_relaxed);
    if (m == nullptr && load(kFiles[role], loaded[role])) {
        m = &loaded[role];
        published[role].store(m, std::memory_order_release);
    }
    pthread_mutex_unlock(&loading);
    return m;
}

}  // namespace

const icv_module *process_module() { return module_of(kForward); }

const icv_module *back_module(Source target) { return module_of(target == Source::text ? kToText : kToProcessCode); }

}  // namespace wuk_gconv
