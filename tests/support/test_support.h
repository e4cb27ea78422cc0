// Helpers shared by the tests: byte strings, process-code input, and
// buffers that end at an inaccessible page so any stray access faults.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// Process-code values as the module reads them: 4 bytes each, low byte first.
inline Bytes units(std::initializer_list<uint32_t> values) {
    Bytes b;
    for (uint32_t v : values)
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return b;
}

inline Bytes ascii_utf16(const char *text) {
    Bytes b;
    for (const char *p = text; *p; ++p) {
        b.push_back(static_cast<uint8_t>(*p));
        b.push_back(0);
    }
    return b;
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes b;
    for (const Bytes &p : parts) b.insert(b.end(), p.begin(), p.end());
    return b;
}

inline std::string hex(const uint8_t *data, size_t size) {
    std::string s;
    char buf[4];
    for (size_t i = 0; i < size; ++i) {
        std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", data[i]);
        s += buf;
    }
    return s;
}
inline std::string hex(const Bytes &b) { return hex(b.data(), b.size()); }

// size bytes of read-write memory directly followed by an inaccessible page.
class GuardedBuffer {
public:
    explicit GuardedBuffer(size_t size) : size_(size) {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        mapped_ = (size + page - 1) / page * page + page;
        base_ = static_cast<uint8_t *>(mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        if (base_ == MAP_FAILED) std::abort();
        if (mprotect(base_ + mapped_ - page, page, PROT_NONE) != 0) std::abort();
        data_ = base_ + mapped_ - page - size;
    }
    GuardedBuffer(const Bytes &content) : GuardedBuffer(content.size()) {
        if (!content.empty()) std::memcpy(data_, content.data(), content.size());
    }
    ~GuardedBuffer() { munmap(base_, mapped_); }
    GuardedBuffer(const GuardedBuffer &) = delete;
    GuardedBuffer &operator=(const GuardedBuffer &) = delete;

    uint8_t *data() { return data_; }
    const uint8_t *data() const { return data_; }
    char *chars() { return reinterpret_cast<char *>(data_); }
    size_t size() const { return size_; }
    Bytes bytes(size_t n) const { return Bytes(data_, data_ + n); }

private:
    uint8_t *base_;
    uint8_t *data_;
    size_t size_;
    size_t mapped_;
};

// size bytes of read-write memory at the start of a page directly preceded
// by an inaccessible page, so any access before data() faults.
class GuardedStart {
public:
    explicit GuardedStart(size_t size) {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        mapped_ = page + (size + page - 1) / page * page;
        if (size == 0) mapped_ += page;
        base_ = static_cast<uint8_t *>(mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        if (base_ == MAP_FAILED) std::abort();
        if (mprotect(base_, page, PROT_NONE) != 0) std::abort();
        data_ = base_ + page;
    }
    ~GuardedStart() { munmap(base_, mapped_); }
    GuardedStart(const GuardedStart &) = delete;
    GuardedStart &operator=(const GuardedStart &) = delete;

    uint8_t *data() { return data_; }

private:
    uint8_t *base_;
    uint8_t *data_;
    size_t mapped_;
};
