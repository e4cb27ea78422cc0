// Calling a conversion entry point with the stack pointer off the 16-byte
// boundary the i386 ABI asks for at a call: a 32-bit caller may keep only
// 4-byte alignment, and code that spills SSE registers to the stack must
// realign before it does. i386 only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "wuk-iconv/wuk_iconv.h"

#if defined(__i386__)

// Calls the cdecl function f with up to five word arguments (unused ones
// are pushed and ignored) and returns its 32-bit result.
inline uint32_t call_skewed_words(const void *f, unsigned skew, const uint32_t (&args)[5]) {
    // f, its arguments, then how far to move the stack before pushing them:
    // 12 bytes plus skew, so that after five 4-byte pushes the stack pointer
    // is skew bytes below a 16-byte boundary.
    const uint32_t frame[7] = {reinterpret_cast<uint32_t>(f), args[0], args[1], args[2], args[3], args[4],
                               12 + (skew & 12)};
    uint32_t result;
    __asm__ volatile(
        "movl %%esp, %%esi\n\t"
        "andl $-16, %%esp\n\t"
        "subl 24(%%edi), %%esp\n\t"
        "pushl 20(%%edi)\n\t"
        "pushl 16(%%edi)\n\t"
        "pushl 12(%%edi)\n\t"
        "pushl 8(%%edi)\n\t"
        "pushl 4(%%edi)\n\t"
        "call *(%%edi)\n\t"
        "movl %%esi, %%esp\n\t"
        : "=a"(result)
        : "D"(frame)
        : "esi", "ecx", "edx", "memory", "cc");
    return result;
}

template <typename T>
uint32_t word(T v) {
    if constexpr (sizeof(T) == 4 && !std::is_pointer_v<T>) return static_cast<uint32_t>(v);
    else return reinterpret_cast<uint32_t>(v);
}

// f(args...) with the stack skew bytes (4, 8 or 12; 0 aligned) off.
template <typename R, typename... A, typename... V>
R call_skewed(R (*f)(A...), unsigned skew, V... args) {
    static_assert(sizeof...(A) <= 5 && sizeof...(A) == sizeof...(V));
    const uint32_t words[5] = {word(static_cast<A>(args))...};
    return static_cast<R>(call_skewed_words(reinterpret_cast<const void *>(f), skew, words));
}

#endif
