// Working copies of a caller's four cursors, and their commit. Every
// converting operation works on copies and stores them back only when it
// succeeds, so that a failed operation leaves its caller's cursors as they
// were; commit() is the one place they are stored.
#pragma once

#include <cstddef>

namespace wuk {

struct Cursors {
    const unsigned char *in;
    size_t inleft;
    unsigned char *out;
    size_t outleft;
};

// The caller's cursor variables. InPtr and OutPtr are the caller's pointer
// types: const unsigned char * and unsigned char * for the helpers, char *
// for the conversion entry point. An operation that takes only some of the
// four leaves the others null; they are neither read nor stored.
template <typename InPtr = const unsigned char *, typename OutPtr = unsigned char *>
struct CursorVars {
    InPtr *in = nullptr;
    size_t *inleft = nullptr;
    OutPtr *out = nullptr;
    size_t *outleft = nullptr;
};

template <typename InPtr, typename OutPtr>
inline Cursors working_copy(const CursorVars<InPtr, OutPtr> &vars) {
    return Cursors{vars.in != nullptr ? reinterpret_cast<const unsigned char *>(*vars.in) : nullptr,
                   vars.inleft != nullptr ? *vars.inleft : 0,
                   vars.out != nullptr ? reinterpret_cast<unsigned char *>(*vars.out) : nullptr,
                   vars.outleft != nullptr ? *vars.outleft : 0};
}

template <typename InPtr, typename OutPtr>
inline void commit(const CursorVars<InPtr, OutPtr> &vars, const Cursors &c) {
    if (vars.in != nullptr) *vars.in = reinterpret_cast<InPtr>(const_cast<unsigned char *>(c.in));
    if (vars.inleft != nullptr) *vars.inleft = c.inleft;
    if (vars.out != nullptr) *vars.out = reinterpret_cast<OutPtr>(c.out);
    if (vars.outleft != nullptr) *vars.outleft = c.outleft;
}

}  // namespace wuk
