// A byte array left uninitialised: the front end's buffers are always
// written before they are read, and a run should not pay for clearing
// half a megabyte it is about to overwrite.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>

namespace icv_front {

struct RawBytes {
    std::unique_ptr<unsigned char[]> bytes;
    size_t length = 0;

    unsigned char *data() { return bytes.get(); }
    const unsigned char *data() const { return bytes.get(); }
    size_t size() const { return length; }

    // Throws std::bad_alloc, as a vector would.
    void allocate(size_t n) {
        bytes.reset(new unsigned char[n]);
        length = n;
    }
    // A larger array holding the first `keep` bytes of this one.
    void grow(size_t n, size_t keep) {
        std::unique_ptr<unsigned char[]> larger(new unsigned char[n]);
        if (keep > 0) std::memcpy(larger.get(), bytes.get(), keep);
        bytes = std::move(larger);
        length = n;
    }
};

}  // namespace icv_front
