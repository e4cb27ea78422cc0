// Byte strings for CLI tests: process-code input, UTF-16LE output.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

// 4-byte little-endian values.
inline std::string pc(std::initializer_list<uint32_t> values) {
    std::string s;
    for (uint32_t v : values)
        for (int i = 0; i < 4; ++i) s += static_cast<char>(v >> (8 * i));
    return s;
}

// Each character of ASCII text as a process-code value.
inline std::string pc_text(const std::string &text) {
    std::string s;
    for (unsigned char ch : text) s += pc({ch});
    return s;
}

inline std::string utf16(std::initializer_list<uint16_t> units) {
    std::string s;
    for (uint16_t u : units) {
        s += static_cast<char>(u & 0xFF);
        s += static_cast<char>(u >> 8);
    }
    return s;
}

inline std::string ascii16(const std::string &text) {
    std::string s;
    for (char ch : text) {
        s += ch;
        s += '\0';
    }
    return s;
}

// "IL--XX" or "NI--XX" in UTF-16LE.
inline std::string hex16(const char *prefix, unsigned byte) {
    static const char digits[] = "0123456789ABCDEF";
    return ascii16(std::string(prefix) + "--" + digits[byte >> 4] + digits[byte & 0xF]);
}

// "8F 21"-style dump for failure messages.
inline std::string dump(const std::string &bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    for (unsigned char b : bytes) {
        if (!s.empty()) s += ' ';
        s += digits[b >> 4];
        s += digits[b & 0xF];
    }
    return s;
}
