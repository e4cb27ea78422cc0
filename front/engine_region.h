// The parallel engine's memory: one mapping for the buffers of every slot
// and worker, asked for in huge pages. The first touch of some 15 MiB then
// costs a few page faults rather than thousands, and the end of the run one
// unmapping rather than one per buffer (each of which interrupts every CPU
// the workers ran on).
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

#include "front/run.h"

namespace icv_front {

class Region {
public:
    static constexpr size_t kAlign = 64;  // each buffer starts on a cache line

    Region() = default;
    Region(const Region &) = delete;
    Region &operator=(const Region &) = delete;
    ~Region() {
        if (map_ != nullptr) munmap(map_, mapped_);
    }

    // Reserves `size` bytes; false if the mapping fails (the engine then
    // runs fewer workers). Buffers asked for beyond it come from the heap.
    bool reserve(size_t size) {
        constexpr size_t kHuge = 2u << 20;
        mapped_ = size + kHuge;
        void *p = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) return false;
        map_ = static_cast<unsigned char *>(p);
        const uintptr_t aligned = (reinterpret_cast<uintptr_t>(p) + kHuge - 1) & ~uintptr_t(kHuge - 1);
        next_ = reinterpret_cast<unsigned char *>(aligned);
        end_ = next_ + size;
        madvise(next_, size, MADV_HUGEPAGE);  // a hint: without it the pages are small
        return true;
    }

    // Gives `b` n bytes of the region, or of the heap once the region is
    // used up (throws std::bad_alloc then, as RawBytes does).
    void give(RawBytes &b, size_t n) {
        const size_t taken = (n + kAlign - 1) & ~(kAlign - 1);
        if (static_cast<size_t>(end_ - next_) >= taken) {
            b.lend(next_, n);
            next_ += taken;
        } else {
            b.allocate(n);
        }
    }

private:
    unsigned char *map_ = nullptr;
    size_t mapped_ = 0;
    unsigned char *next_ = nullptr, *end_ = nullptr;
};

}  // namespace icv_front
