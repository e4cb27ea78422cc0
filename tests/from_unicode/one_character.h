// One character through a module of the way back, in one call with ample
// room: what it wrote, or that it refused, with errno and where the cursors
// stood.
#pragma once

#include <cerrno>
#include <string>

#include "tests/from_unicode/reverse_modules.h"

// The UTF-16LE bytes of one character.
inline std::string utf16le(uint32_t u) {
    auto unit = [](uint32_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; };
    if (u < 0x10000) return unit(u);
    return unit(0xD800 + ((u - 0x10000) >> 10)) + unit(0xDC00 + ((u - 0x10000) & 0x3FF));
}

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
