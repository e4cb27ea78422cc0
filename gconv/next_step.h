// The call of the next step of a chain. glibc stores the function of a step
// loaded from a shared object mangled with the thread's pointer guard (xor,
// then a left rotation); builtin steps are stored plain.
#pragma once

#include <gconv.h>

#include <cstdint>

namespace wuk_gconv {

inline __gconv_fct next_step_function(const __gconv_step *next) {
    if (next->__shlib_handle == nullptr) return next->__fct;
    uintptr_t v = reinterpret_cast<uintptr_t>(next->__fct);
    uintptr_t guard;
#if defined(__x86_64__)
    v = v >> 17 | v << 47;
    asm("mov %%fs:0x30, %0" : "=r"(guard));
#elif defined(__i386__)
    v = v >> 9 | v << 23;
    asm("movl %%gs:0x18, %0" : "=r"(guard));
#else
#error "the pointer guard's place is known for x86 only"
#endif
    return reinterpret_cast<__gconv_fct>(v ^ guard);
}

}  // namespace wuk_gconv
