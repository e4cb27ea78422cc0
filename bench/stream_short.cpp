// A short input through the host library's stream converter: the module
// loaded once, then icv_convert_stream of a 20-byte EUC-JP string, COUNT
// times after as many untimed. Prints the mean nanoseconds of one call.
// Usage: stream_short COUNT
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "wuk-iconv/icv_convert.h"

namespace {

// sizeof counts the terminating NUL, so the code below uses sizeof kInput - 1. The 16 characters
// are 12 of one byte and 4 of two.
constexpr char kInput[] = "Tokyo \xc5\xec\xb5\xfe,Osaka\xc2\xe7\xba\xe5";  // 20 bytes, 16 characters

// The state of one call, reached by both callbacks through context. A fresh one per call puts the
// read position back at the start.
struct Stream {
    size_t taken = 0;
    unsigned char out[128];
    size_t written = 0;
};

// Hands over at most size bytes and moves on, so it returns 0 once the string is used up.
ssize_t read_input(void *context, unsigned char *buffer, size_t size) {
    auto &s = *static_cast<Stream *>(context);
    size_t n = sizeof kInput - 1 - s.taken;
    if (n > size) n = size;
    std::memcpy(buffer, kInput + s.taken, n);
    s.taken += n;
    return static_cast<ssize_t>(n);
}

int write_output(void *context, const unsigned char *data, size_t size) {
    auto &s = *static_cast<Stream *>(context);
    // Compared with the room left rather than by adding to written, which could wrap; written
    // never exceeds the buffer, so the subtraction cannot.
    if (size > sizeof s.out - s.written) return -1;
    std::memcpy(s.out + s.written, data, size);
    s.written += size;
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    static_assert(sizeof kInput - 1 == 20);
    if (argc != 2) {
        std::fprintf(stderr, "usage: stream_short COUNT\n");
        return 2;
    }
    const long count = std::atol(argv[1]);
    icv_module module;
    char error[ICV_HOST_ERROR_MAX];
    if (icv_host_load(&module, nullptr, ICV_HOST_EUCJP_WCHAR, ICV_HOST_UTF16LE, error, sizeof error) != 0) {
        std::fprintf(stderr, "stream_short: %s\n", error);
        return 1;
    }
    icv_convert_options options;
    icv_convert_default_options(&options);
    // 16 characters at two bytes each make 32, so a call that reports success with shorter output
    // still counts as failed.
    auto once = [&] {
        Stream s;
        icv_convert_report report;
        return icv_convert_stream(&module, &options, read_input, write_output, &s, &report) == ICV_CONVERTED &&
               s.written == 32;
    };
    // The untimed pass checks each result; the timed one drops them.
    for (long i = 0; i < count; ++i)
        if (!once()) {
            std::fprintf(stderr, "stream_short: the conversion failed\n");
            return 1;
        }
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < count; ++i) once();
    const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
    std::printf("%.1f\n", took.count() / static_cast<double>(count));
    icv_host_unload(&module);
    return 0;
}
