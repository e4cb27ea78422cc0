// The module loaded once per process: the first caller loads and checks it
// under a lock, publishes it with a release store, and every later caller
// reads it with one acquire load. The state is constant-initialised (no
// static constructor); a failed load publishes nothing, so a later
// gconv_init tries again.
#include "gconv/process_module.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cstring>

namespace wuk_gconv {
namespace {

// The module's charsets, as the host's loader names its file.
constexpr const char kModuleFrom[] = "wchar_t-eucJP";
constexpr const char kModuleTo[] = "UTF-16LE";

icv_module loaded;
std::atomic<const icv_module *> published{nullptr};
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

bool load(icv_module &m) {
    char dir[ICV_HOST_PATH_MAX], path[ICV_HOST_PATH_MAX];
    if (!own_directory(dir, sizeof dir)) return false;
    if (icv_host_module_path(dir, kModuleFrom, kModuleTo, path, sizeof path) != 0) return false;
    if (icv_host_load_file(&m, path, nullptr, 0) != 0) return false;
    if (m.illegal == nullptr || m.non_identical == nullptr || !m.eucjp_builder || !m.has_initial) {
        icv_host_unload(&m);
        return false;
    }
    return true;
}

}  // namespace

const icv_module *process_module() {
    if (const icv_module *m = published.load(std::memory_order_acquire)) return m;
    pthread_mutex_lock(&loading);
    const icv_module *m = published.load(std::memory_order_relaxed);
    if (m == nullptr && load(loaded)) {
        m = &loaded;
        published.store(m, std::memory_order_release);
    }
    pthread_mutex_unlock(&loading);
    return m;
}

}  // namespace wuk_gconv
