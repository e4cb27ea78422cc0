// A failed read or write callback's errno is what icv_convert_stream's
// caller sees, whatever the run does after the failure (flushing the output,
// closing the descriptor, freeing its buffers).
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "wuk-iconv/icv_convert.h"
#include "tests/support/loaded_module.h"

namespace {

// Runs icv_convert_stream over an in-memory stream whose read or write callback fails at a chosen
// offset, then compares the errno its caller sees with the one the callback set. A Stream is the
// context both callbacks share: it holds the input, counts the bytes passed each way and carries
// the fault to raise. Successful callbacks overwrite errno as well, so the value must be kept from
// the failing call itself. Each case runs once per fault with a fresh Stream.
struct Stream {
    std::string input;
    size_t read = 0;
    size_t fail_read_after = ~size_t{0};  // the read after this many bytes fails
    size_t fail_write_after = ~size_t{0};  // the write after this many bytes fails
    size_t written = 0;
    int fault = 0;
};

ssize_t read_stream(void *context, unsigned char *buffer, size_t size) {
    auto &s = *static_cast<Stream *>(context);
    if (s.read >= s.fail_read_after) {
        errno = s.fault;
        return -1;
    }
    // The third term ends a read exactly at the failure offset, so the error comes with the
    // following call: with a limit of 5000, 5000 bytes are delivered first. The check above keeps
    // that subtraction from wrapping. Once the input is used up, n is 0.
    const size_t n = std::min({size, s.input.size() - s.read, s.fail_read_after - s.read});
    std::memcpy(buffer, s.input.data() + s.read, n);
    s.read += n;
    errno = 0;  // a callback that succeeds may leave any errno
    return static_cast<ssize_t>(n);
}

int write_stream(void *context, const unsigned char *, size_t size) {
    auto &s = *static_cast<Stream *>(context);
    // A write that would pass the limit is refused whole and not added to written. The 10000
    // letters become 20000 bytes, so a limit of 2 * 9999 = 19998 fails the write that carries the
    // last unit.
    if (s.written + size > s.fail_write_after) {
        errno = s.fault;
        return -1;
    }
    s.written += size;
    // Differs from all the faults tested, so an errno left by a later successful write cannot pass
    // for the failure's.
    errno = ENOTTY;
    return 0;
}

struct Case {
    const char *name;
    int input;  // ICV_CONVERT_EUCJP or ICV_CONVERT_WCHAR
    bool string_mode;
    size_t fail_read_after, fail_write_after;
    int outcome;
};

TEST(CallbackErrno, SurvivesTheRestOfTheRun) {
    const size_t never = ~size_t{0};
    const Case cases[] = {
        {"text read fails at once", ICV_CONVERT_EUCJP, false, 0, never, ICV_READ_ERROR},
        {"text read fails later", ICV_CONVERT_EUCJP, false, 5000, never, ICV_READ_ERROR},
        {"text write fails in the run", ICV_CONVERT_EUCJP, false, never, 100, ICV_WRITE_ERROR},
        {"text write fails at the end", ICV_CONVERT_EUCJP, false, never, 2 * 9999, ICV_WRITE_ERROR},
        {"string read fails", ICV_CONVERT_EUCJP, true, 64, never, ICV_READ_ERROR},
        {"string write fails", ICV_CONVERT_EUCJP, true, never, 10, ICV_WRITE_ERROR},
        {"process code read fails", ICV_CONVERT_WCHAR, false, 4000, never, ICV_READ_ERROR},
        {"process code write fails", ICV_CONVERT_WCHAR, false, never, 100, ICV_WRITE_ERROR},
    };
    for (const Case &c : cases) {
        for (int fault : {EPIPE, ENOSPC, EIO}) {
            Stream s;
            const std::string text(10000, 'a');
            s.input = c.input == ICV_CONVERT_WCHAR ? std::string() : text;
            if (c.input == ICV_CONVERT_WCHAR)
                for (char ch : text) s.input += std::string({ch, 0, 0, 0});
            s.fail_read_after = c.fail_read_after;
            s.fail_write_after = c.fail_write_after;
            s.fault = fault;
            icv_convert_options options;
            icv_convert_default_options(&options);
            options.input = c.input;
            options.string_mode = c.string_mode;
            options.read_size = 1000;
            options.output_size = 512;
            icv_convert_report report;
            // Cleared so that the previous round's fault cannot satisfy this one.
            errno = 0;
            const int outcome = icv_convert_stream(&loaded_module(), &options, read_stream, write_stream, &s, &report);
            // Copied at once, because the checks and their messages may change errno.
            const int seen = errno;
            EXPECT_EQ(outcome, c.outcome) << c.name;
            EXPECT_EQ(seen, fault) << c.name << ": " << std::strerror(seen);
        }
    }
}

}  // namespace
