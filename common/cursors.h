// Working copies of a caller's cursors, and their commit. Every converting
// operation works on copies and stores them back only when it succeeds, so
// that a failed operation leaves its caller's cursors as they were (bytes
// stored beyond the output pointer do not count as written). commit() is
// the one place they are stored.
#pragma once

#include <cstddef>

namespace wuk {

struct Cursors {
    const unsigned char *in;
    size_t inleft;
    unsigned char *out;
    size_t outleft;
};

// The caller's four cursor variables. InPtr and OutPtr are the caller's
// pointer types: const unsigned char * and unsigned char * for the helpers,
// char * for the conversion entry point.
template <typename InPtr = const unsigned char *, typename OutPtr = unsigned char *>
struct CursorVars {
    InPtr *in;
    size_t *inleft;
    OutPtr *out;
    size_t *outleft;
};

// Only the output pair, for the writers: they may read the input pointer
// but never move it.
struct OutputVars {
    unsigned char **out;
    size_t *outleft;
};

template <typename InPtr, typename OutPtr>
inline Cursors working_copy(const CursorVars<InPtr, OutPtr> &vars) {
    return Cursors{reinterpret_cast<const unsigned char *>(*vars.in), *vars.inleft,
                   reinterpret_cast<unsigned char *>(*vars.out), *vars.outleft};
}

// in: the input pointer the writer reads, if any; it is not stored back.
inline Cursors working_copy(const OutputVars &vars, const unsigned char *in = nullptr) {
    return Cursors{in, 0, *vars.out, *vars.outleft};
}

template <typename InPtr, typename OutPtr>
inline void commit(const CursorVars<InPtr, OutPtr> &vars, const Cursors &c) {
    *vars.in = reinterpret_cast<InPtr>(const_cast<unsigned char *>(c.in));
    *vars.inleft = c.inleft;
    *vars.out = reinterpret_cast<OutPtr>(c.out);
    *vars.outleft = c.outleft;
}

inline void commit(const OutputVars &vars, const Cursors &c) {
    *vars.out = c.out;
    *vars.outleft = c.outleft;
}

}  // namespace wuk
