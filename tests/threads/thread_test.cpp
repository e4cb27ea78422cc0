// Many threads convert the same input at once through the loaded module,
// each with descriptors of its own and its own pattern of output room, and
// must all get exactly what one thread got alone: the module keeps no state
// outside the descriptor. Run under ThreadSanitizer it also shows that the
// module's shared data is only read.
#include <cerrno>
#include <cstdio>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/loaded_module.h"
#include "tests/support/test_support.h"
#include "tests/threads/threaded_corpus.h"

namespace {

constexpr int kThreads = 16;
constexpr int kRounds = 4;

struct Result {
    Bytes output;
    size_t consumed = 0;
    int error = 0;           // errno of the final failure, 0 on success
    size_t string_left = 0;  // _icv_iconvstr: input left, output written
    size_t string_written = 0;
    size_t string_result = 0;

    bool operator==(const Result &) const = default;
};

// One conversion of the corpus, output room given out by room(call), then a
// string conversion of it.
template <typename Room>
Result convert(const Bytes &input, int flags, Room room) {
    const icv_module &m = loaded_module();
    Result r;
    icv_state *cd = m.open_attr(flags, nullptr);
    if (cd == ICV_OPEN_FAILED) std::abort();
    int arg = 0;
    if (m.iconvctl(cd, CTL_GET_BEHAVIOR, &arg) != flags || arg != flags) r.error = -1;

    GuardedBuffer in(input);
    char *in_cursor = in.chars();
    size_t in_left = input.size();
    for (int call = 0;; ++call) {
        GuardedBuffer out(room(call));
        char *out_cursor = out.chars();
        size_t out_left = out.size();
        errno = 0;
        const size_t result = m.iconv(cd, &in_cursor, &in_left, &out_cursor, &out_left);
        const int error = errno;
        const Bytes written = out.bytes(out.size() - out_left);
        r.output.insert(r.output.end(), written.begin(), written.end());
        if (result != ICV_FAILED) break;
        if (error != E2BIG) {
            r.error = error;
            break;
        }
    }
    r.consumed = input.size() - in_left;
    m.close(cd);

    GuardedBuffer str_in(input);
    GuardedBuffer str_out(input.size() * 12);
    size_t len = input.size(), out_len = str_out.size();
    r.string_result = m.iconvstr(str_in.chars(), &len, str_out.chars(), &out_len, flags);
    r.string_left = len;
    r.string_written = str_out.size() - out_len;
    return r;
}

}  // namespace

int main() {
    const Bytes input = threaded_corpus();
    const size_t ample = input.size() * 12 + 64;
    std::vector<Result> expected;
    for (int flags : kThreadedFlags) expected.push_back(convert(input, flags, [&](int) { return ample; }));

    std::vector<int> failures(kThreads, 0);
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int round = 0; round < kRounds; ++round)
                for (size_t f = 0; f < kThreadedFlags.size(); ++f) {
                    // Thread 0 takes ample room; the others run out of it
                    // at places of their own.
                    auto room = [&](int call) {
                        return t == 0 || call > 400 ? ample : static_cast<size_t>((t * 7 + call * 13 + round) % 97);
                    };
                    if (!(convert(input, kThreadedFlags[f], room) == expected[f])) ++failures[t];
                }
        });
    }
    for (std::thread &th : threads) th.join();

    int total = 0;
    for (int t = 0; t < kThreads; ++t) {
        if (failures[t] != 0) std::fprintf(stderr, "thread %d: %d conversions differ\n", t, failures[t]);
        total += failures[t];
    }
    if (total != 0) return 1;
    std::printf("%d threads x %d rounds x %zu flag words: identical\n", kThreads, kRounds, kThreadedFlags.size());
    return 0;
}
