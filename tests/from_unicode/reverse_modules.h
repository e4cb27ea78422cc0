// The modules from UTF-16LE, each loaded once through the stand-in host, and
// UTF-16LE input written as code units.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "tests/support/test_support.h"
#include "wuk-iconv/icv_host.h"

enum class Target { kText, kProcessCode };

inline const char *target_name(Target t) { return t == Target::kText ? "text" : "process code"; }

// Loaded for the program's life.
inline icv_module load(const char *from, const char *to) {
    icv_module m;
    char error[ICV_HOST_ERROR_MAX];
    if (icv_host_load(&m, nullptr, from, to, error, sizeof error) != 0) {
        std::fprintf(stderr, "%s\n", error);
        std::abort();
    }
    return m;
}

inline const icv_module &reverse_module(Target t) {
    static const icv_module text = load(ICV_HOST_UTF16LE, ICV_HOST_EUCJP);
    static const icv_module process_code = load(ICV_HOST_UTF16LE, ICV_HOST_EUCJP_WCHAR);
    return t == Target::kText ? text : process_code;
}

inline const icv_module &forward_module() {
    static const icv_module m = load(ICV_HOST_EUCJP_WCHAR, ICV_HOST_UTF16LE);
    return m;
}

// A descriptor of a module, closed at scope end.
struct OpenDescriptor {
    OpenDescriptor(const icv_module &m, int flags) : module(m), cd(m.open_attr(flags, nullptr)) {}
    ~OpenDescriptor() {
        if (cd != ICV_OPEN_FAILED) module.close(cd);
    }
    OpenDescriptor(const OpenDescriptor &) = delete;
    OpenDescriptor &operator=(const OpenDescriptor &) = delete;
    icv_state *operator->() { return cd; }
    const icv_module &module;
    icv_state *cd;
};

// UTF-16LE code units, low byte first.
inline Bytes u16(std::initializer_list<uint16_t> code_units) {
    Bytes b;
    for (uint16_t u : code_units) {
        b.push_back(static_cast<uint8_t>(u));
        b.push_back(static_cast<uint8_t>(u >> 8));
    }
    return b;
}

inline Bytes text(const char *s) { return Bytes(s, s + std::char_traits<char>::length(s)); }

// The hex form of one byte as text ("NI--", "IL--"), and as process code.
inline Bytes form_text(const char *prefix, uint8_t byte) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%s%02X", prefix, byte);
    return text(buf);
}
inline Bytes form_process_code(const char *prefix, uint8_t byte) {
    Bytes b;
    for (uint8_t ch : form_text(prefix, byte)) b.insert(b.end(), {ch, 0, 0, 0});
    return b;
}
