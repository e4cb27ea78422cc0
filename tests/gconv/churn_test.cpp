// Descriptors opened, used and closed by the hundred thousand from several
// threads through iconv(3), with nothing kept open in between, so that
// glibc runs gconv_init and gconv_end again and again; between rounds other
// converters are opened and closed, so that glibc's module cache also
// releases the adapter as it does in a program that alternates charsets.
// Nothing may leak: the process's mappings, file descriptors and heap stay
// as they were after the first round.
#include <dirent.h>
#include <iconv.h>
#include <malloc.h>

#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/gconv/gconv_support.h"

namespace {

using namespace gconv_test;

// The lines of /proc/self/maps, and those of them that map a file (a
// shared object loaded and not unloaded shows there).
struct Mappings {
    size_t all = 0, files = 0;
};

Mappings mappings() {
    std::ifstream maps("/proc/self/maps");
    Mappings m;
    for (std::string line; std::getline(maps, line);) {
        ++m.all;
        if (line.find(" /") != std::string::npos) ++m.files;
    }
    return m;
}

size_t open_descriptors() {
    DIR *d = opendir("/proc/self/fd");
    if (d == nullptr) return 0;
    size_t n = 0;
    while (readdir(d) != nullptr) ++n;
    closedir(d);
    return n;
}

size_t heap_in_use() { return mallinfo2().uordblks; }

struct Footprint {
    Mappings maps;
    size_t descriptors, heap;
};

Footprint footprint() { return {mappings(), open_descriptors(), heap_in_use()}; }

// glibc opens and closes descriptors under a lock of its own, which the
// thread checker cannot see; the same order under a lock of the test's own
// shows it that each gconv_init happens before the calls on its step.
std::mutex opening;

// A 13-byte string: ASCII, kana and kanji.
const std::string kInput = "abc \xa4\xa2\xa5\xab\xb4\xc1\xbb\xfa\n";
const std::string kWant("a\0b\0c\0 \0\x42\x30\xab\x30\x22\x6f\x57\x5b\n\0", 18);

// One thread's share: each descriptor opened, given the string, closed.
int churn(int count) {
    int failures = 0;
    for (int i = 0; i < count; ++i) {
        iconv_t cd;
        {
            const std::lock_guard<std::mutex> hold(opening);
            cd = iconv_open("UTF-16LE", "EUC-JP-WUK");
        }
        if (cd == reinterpret_cast<iconv_t>(-1)) {
            ++failures;
            continue;
        }
        char out[64];
        char *in = const_cast<char *>(kInput.data()), *op = out;
        size_t inleft = kInput.size(), outleft = sizeof out;
        if (iconv(cd, &in, &inleft, &op, &outleft) != 0 ||
            std::string(out, static_cast<size_t>(op - out)) != kWant)
            ++failures;
        const std::lock_guard<std::mutex> hold(opening);
        iconv_close(cd);
    }
    return failures;
}

// Opens and closes descriptors of glibc's own converters, each release of
// which passes over the unused adapter in glibc's module cache.
void use_other_converters() {
    const std::lock_guard<std::mutex> hold(opening);
    for (const char *from : {"EUC-JP-MS", "ISO-8859-2", "KOI8-R", "CP1251", "EUC-KR", "ISO-8859-7"}) {
        iconv_t cd = iconv_open("UTF-16LE", from);
        if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    }
}

TEST(GconvChurn, HundredThousandDescriptorsFromThreadsLeakNothing) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 10;
    constexpr int kPerThread = 100000 / (kThreads * kRounds);
    // One malloc arena for every thread: glibc makes arenas as threads meet
    // in malloc, each a mapping of its own, as many as chance has it.
    mallopt(M_ARENA_MAX, 1);
    auto round = [&] {
        std::vector<int> failures(kThreads, 0);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&failures, t] { failures[static_cast<size_t>(t)] = churn(kPerThread); });
        for (std::thread &t : threads) t.join();
        use_other_converters();
        int total = 0;
        for (int f : failures) total += f;
        return total;
    };

    ASSERT_EQ(round(), 0);
    const Footprint before = footprint();
    for (int r = 1; r < kRounds; ++r) ASSERT_EQ(round(), 0) << "round " << r;
    const Footprint after = footprint();
    EXPECT_EQ(after.maps.files, before.maps.files);
    // A sanitizer's allocator maps memory of its own as it goes.
    if (!WUK_SANITIZED) {
        EXPECT_EQ(after.maps.all, before.maps.all);
    }
    EXPECT_EQ(after.descriptors, before.descriptors);
    // Within a page or two: glibc's own caches may settle by a few blocks.
    EXPECT_LE(after.heap, before.heap + 8192) << "heap in use was " << before.heap;
}

}  // namespace
