// Memory that ends at an inaccessible page, reused across fuzz iterations.
// A buffer of n bytes is placed at the very end, so the first byte past it
// faults; a stretch of canary bytes just before it reveals writes in front.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace fuzz {

inline constexpr size_t kCanaryBytes = 16;
inline constexpr uint8_t kCanary = 0xA5;

struct GuardedRegion {
    uint8_t *start;   // first usable byte
    size_t capacity;  // usable bytes, canary included
};

// Mapped once and never unmapped: the fuzzers keep one region per role.
inline GuardedRegion make_guarded_region(size_t capacity) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t usable = (capacity + kCanaryBytes + page - 1) / page * page;
    void *base = mmap(nullptr, usable + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) std::abort();
    auto *bytes = static_cast<uint8_t *>(base);
    if (mprotect(bytes + usable, page, PROT_NONE) != 0) std::abort();
    return GuardedRegion{bytes, usable};
}

// The n bytes that end at the guard page, with the canary in front of them.
// Their content is left as it was.
inline uint8_t *guarded_tail(const GuardedRegion &region, size_t n) {
    if (n + kCanaryBytes > region.capacity) std::abort();
    uint8_t *tail = region.start + region.capacity - n;
    std::memset(tail - kCanaryBytes, kCanary, kCanaryBytes);
    return tail;
}

// Copies n bytes to the end of the region and returns where they start.
inline uint8_t *place_at_guard(const GuardedRegion &region, const uint8_t *data, size_t n) {
    uint8_t *tail = guarded_tail(region, n);
    if (n != 0) std::memcpy(tail, data, n);
    return tail;
}

inline bool canary_intact(const uint8_t *tail) {
    for (size_t i = 1; i <= kCanaryBytes; ++i)
        if (tail[-static_cast<ptrdiff_t>(i)] != kCanary) return false;
    return true;
}

}  // namespace fuzz
