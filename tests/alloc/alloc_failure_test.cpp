// Open when the descriptor cannot be allocated, with malloc failures
// injected by this executable's own malloc, which the loaded module binds to.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>

#include "tests/support/loaded_module.h"

// A global flag switches this executable's malloc between failing with ENOMEM and forwarding to
// glibc's allocator under its internal name, since calling malloc there would recurse. Each test
// raises the flag through a scoped guard around the one call it checks, then looks at the result
// and errno.
extern "C" void *__libc_malloc(size_t size);

namespace {
bool fail_malloc = false;
}

extern "C" void *malloc(size_t size) {
    if (fail_malloc) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_malloc(size);
}

namespace {

// Fails every allocation while in scope.
struct NoMemory {
    NoMemory() { fail_malloc = true; }
    ~NoMemory() { fail_malloc = false; }
};

TEST(AllocationFailure, OpenReturnsAllOnesWithEnomem) {
    const icv_module &m = loaded_module();
    auto shared_open = fn<decltype(&__icv_open_attr)>("__icv_open_attr");
    struct Case {
        const char *name;
        // Captureless lambdas convert to this plain pointer, so the looked-up function has to come
        // in as an argument.
        icv_state *(*open)(const icv_module &, decltype(shared_open));
    } cases[] = {
        {"_icv_open", [](const icv_module &mod, auto) { return mod.open(); }},
        {"_icv_open_attr", [](const icv_module &mod, auto) { return mod.open_attr(0x0002, nullptr); }},
        {"__icv_open_attr", [](const icv_module &, auto shared) { return shared(0x0002); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        icv_state *cd;
        // Clears the ENOMEM left by the previous case, which would otherwise satisfy the check
        // below.
        errno = 0;
        {
            // Ends before the expectations, because gtest may itself allocate when it reports a
            // failure.
            NoMemory guard;
            cd = c.open(m, shared_open);
        }
        EXPECT_EQ(cd, ICV_OPEN_FAILED);
        EXPECT_EQ(errno, ENOMEM);
    }
}

TEST(AllocationFailure, StringConversionFailsWithoutTouchingCounts) {
    const icv_module &m = loaded_module();
    // Two complete little-endian values, 0x41 and 0x42.
    char in[8] = {0x41, 0, 0, 0, 0x42, 0, 0, 0};
    char out[8];
    size_t inlen = sizeof in, outlen = sizeof out;
    size_t result;
    errno = 0;
    {
        NoMemory guard;
        result = m.iconvstr(in, &inlen, out, &outlen, 0);
    }
    EXPECT_EQ(result, ICV_FAILED);
    EXPECT_EQ(errno, ENOMEM);
    // Both lengths are passed by pointer; still 8 means no progress was reported.
    EXPECT_EQ(inlen, sizeof in);
    EXPECT_EQ(outlen, sizeof out);
}

}  // namespace
