// The module under test, loaded once through the stand-in host, and typed
// access to its exported helpers.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "wuk-iconv/icv_host.h"

inline constexpr const char *kFromCode = "wchar_t-eucJP";
inline constexpr const char *kToCode = "UTF-16LE";

inline const icv_module &loaded_module() {
    static const icv_module module = [] {
        icv_module m;
        char error[ICV_HOST_ERROR_MAX];
        if (icv_host_load(&m, nullptr, kFromCode, kToCode, error, sizeof error) != 0) {
            std::fprintf(stderr, "%s\n", error);
            std::abort();
        }
        return m;
    }();
    return module;
}

// fn<decltype(&__icv_illegal)>("__icv_illegal")
template <typename F>
F fn(const char *name) {
    void *p = icv_host_symbol(&loaded_module(), name);
    if (p == nullptr) {
        std::fprintf(stderr, "module does not export %s\n", name);
        std::abort();
    }
    return reinterpret_cast<F>(p);
}

// A descriptor opened through the module, closed at scope end.
struct Descriptor {
    explicit Descriptor(int flags = 0) : cd(loaded_module().open_attr(flags, nullptr)) {}
    ~Descriptor() {
        if (cd != ICV_OPEN_FAILED) loaded_module().close(cd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    icv_state *operator->() { return cd; }
    icv_state *cd;
};
