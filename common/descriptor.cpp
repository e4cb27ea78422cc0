// Descriptor allocation, open, close and the control requests shared by
// every module of the family.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "wuk-iconv/wuk_iconv.h"

extern "C" {

icv_state *__icv_open_attr(int flags) {
    auto *cd = static_cast<icv_state *>(std::malloc(sizeof(icv_state)));
    if (cd == nullptr) {
        errno = ENOMEM;
        return ICV_OPEN_FAILED;
    }
    // malloc leaves the block indeterminate; zeroing it starts the counters and marks at 0.
    std::memset(cd, 0, sizeof *cd);
    cd->esc_history = nullptr;
    cd->behavior = static_cast<uint32_t>(flags);
    return cd;
}

icv_state *_icv_open(void) { return _icv_open_attr(0, nullptr); }

// Frees the descriptor's own block only; esc_history is not followed. A null descriptor sets errno
// to EBADF, and with no return value errno is the only sign of it.
void _icv_close(icv_state *cd) {
    if (cd == nullptr) {
        errno = EBADF;
        return;
    }
    std::free(cd);
}

int _icv_iconvctl(icv_state *cd, int request, int *arg) {
    switch (request) {
    case CTL_GET_BEHAVIOR:
        *arg = static_cast<int>(cd->behavior);
        // The word is also the return value, so a nonzero result of this request does not mean
        // failure.
        return static_cast<int>(cd->behavior);
    case CTL_GET_DISCARD:
        *arg = (cd->behavior & FLAG_MASK_DISCARD) != 0;
        // The answer is in *arg, as 0 or 1; the return value only says that the request succeeded.
        return 0;
    case CTL_GET_TRANSLITERATE:
        *arg = (cd->behavior & FLAG_NON_IDENTICAL_TRANSLITERATE) != 0;
        return 0;
    case CTL_SET_BEHAVIOR:
        // Replaces the whole word, so a caller changing one bit must read the word first.
        cd->behavior = static_cast<uint32_t>(*arg);
        return 0;
    case CTL_SET_DISCARD:
        // Setting is an assignment: every other behaviour bit is dropped.
        if (*arg != 0)
            cd->behavior = FLAG_MASK_DISCARD;
        else
            cd->behavior &= ~static_cast<uint32_t>(FLAG_MASK_DISCARD);
        return 0;
    // Refused with the behaviour word unchanged; the bit can still be set through
    // CTL_SET_BEHAVIOR.
    case CTL_SET_TRANSLITERATE:
        errno = ENOTSUP;
        return -1;
    case CTL_GET_QUERY_WORD:
        *arg = cd->query_word;
        return 0;
    // An unknown request reports success and leaves *arg untouched, so the result cannot tell
    // whether a request is supported.
    default:
        return 0;
    }
}

}  // extern "C"
