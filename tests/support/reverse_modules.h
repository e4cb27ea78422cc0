// The two modules of the way back, UTF-16LE to EUC-JP text and to eucJP
// process code, loaded once each through the stand-in host, and one
// character converted through either.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "wuk-iconv/icv_host.h"

inline const icv_module &load_once(const char *to, icv_module &module) {
    char error[ICV_HOST_ERROR_MAX];
    if (icv_host_load(&module, nullptr, ICV_HOST_UTF16LE, to, error, sizeof error) != 0) {
        std::fprintf(stderr, "%s\n", error);
        std::abort();
    }
    return module;
}

inline const icv_module &to_text_module() {
    static icv_module m;
    static const icv_module &loaded = load_once(ICV_HOST_EUCJP, m);
    return loaded;
}

inline const icv_module &to_process_code_module() {
    static icv_module m;
    static const icv_module &loaded = load_once(ICV_HOST_EUCJP_WCHAR, m);
    return loaded;
}

// The UTF-16LE bytes of one character.
inline std::string utf16le(uint32_t u) {
    auto unit = [](uint32_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; };
    if (u < 0x10000) return unit(u);
    return unit(0xD800 + ((u - 0x10000) >> 10)) + unit(0xDC00 + ((u - 0x10000) & 0x3FF));
}

// One character in one call on cd: its output, or refused with errno and
// the cursors as they stood after the call.
struct OneCharacter {
    bool converted;
    std::string out;
    int error;
    size_t inleft;
    size_t written;  // output bytes the cursors moved over
};

inline OneCharacter convert_character(const icv_module &m, icv_state *cd, const std::string &in) {
    char buffer[64];
    std::string input = in;
    char *inp = input.data();
    size_t inleft = input.size();
    char *out = buffer;
    size_t outleft = sizeof buffer;
    errno = 0;
    const size_t r = m.iconv(cd, &inp, &inleft, &out, &outleft);
    const int error = errno;
    const size_t written = sizeof buffer - outleft;
    if (r == static_cast<size_t>(-1)) return {false, "", error, inleft, written};
    return {inleft == 0, std::string(buffer, written), error, inleft, written};
}
