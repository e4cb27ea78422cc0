// Reading the named files in order as one stream.
#include "cli/input_chain.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace icvconv {
namespace {

constexpr const char kStdin[] = "-";

bool is_stdin(const std::string &path) { return path == kStdin; }

int open_input(const std::string &path) {
    if (is_stdin(path)) return STDIN_FILENO;
    int fd;
    do fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// Reads on after a short read while more arrives within a millisecond, up
// to size bytes and for at most kGatherFor in all, so that a short count
// means the input has paused (the engine then writes what it has before
// reading on) rather than that a pipe held less than was asked for at that
// moment. Stops at the end of the file: the next one is opened only by the
// next call.
size_t read_arriving(int fd, unsigned char *buffer, size_t got, size_t size) {
    constexpr auto kGatherFor = std::chrono::milliseconds(10);
    const auto deadline = std::chrono::steady_clock::now() + kGatherFor;
    while (got < size && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, 1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 || (p.revents & POLLIN) == 0) break;
        const ssize_t n = read(fd, buffer + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the end, or a failure the next call meets again
        got += static_cast<size_t>(n);
    }
    return got;
}

// Where the file being read ends by the size it has now, for a regular
// file; 0 if not.
uint64_t known_end(InputChain &chain) {
    struct stat st;
    if (fstat(chain.fd, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    const off_t at = chain.fd == STDIN_FILENO ? lseek(chain.fd, 0, SEEK_CUR) : 0;
    if (at < 0 || at > st.st_size) return 0;
    chain.opened_size = static_cast<uint64_t>(st.st_size);
    return chain.offset + static_cast<uint64_t>(st.st_size - at);
}

}  // namespace

bool cut_short(int fd, uint64_t opened_size) {
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) < opened_size;
}

std::string display_name(const std::string &path) { return is_stdin(path) ? "(standard input)" : path; }

InputChain make_input_chain(const std::vector<std::string> &paths) {
    InputChain chain;
    chain.paths = paths.empty() ? std::vector<std::string>{kStdin} : paths;
    return chain;
}

// Without opening: opening a named pipe and closing it again would leave
// its writer without a reader.
bool check_inputs(const std::vector<std::string> &paths, std::string &error) {
    for (const std::string &path : paths) {
        if (is_stdin(path)) continue;
        struct stat st;
        int fault = 0;
        if (stat(path.c_str(), &st) != 0) fault = errno;
        else if (S_ISDIR(st.st_mode)) fault = EISDIR;
        else if (access(path.c_str(), R_OK) != 0) fault = errno;
        if (fault != 0) {
            error = path + ": " + std::strerror(fault);
            return false;
        }
    }
    return true;
}

ssize_t read_input(InputChain &chain, unsigned char *buffer, size_t size) {
    while (true) {
        if (chain.fd < 0) {
            if (chain.next == chain.paths.size()) return 0;
            const std::string &path = chain.paths[chain.next++];
            chain.spans.push_back({display_name(path), chain.offset, ""});
            chain.fd = open_input(path);
            chain.read_any = false;
            if (chain.fd < 0) {
                const int fault = errno;
                chain.spans.back().fault = chain.spans.back().name + ": " + std::strerror(fault);
                continue;
            }
            chain.opened_size = 0;
            chain.file_end = known_end(chain);
        }
        // The read that reaches the end of a file of known size comes out
        // short, as a pause: the engine writes what it has before the next
        // read opens the next file, which one worker would not reach after
        // a failure in this one.
        const size_t ask = chain.gather && chain.file_end - chain.offset == size && size > 1 ? size - 1 : size;
        ssize_t n = read(chain.fd, buffer, ask);
        if (chain.gather && n > 0 && static_cast<size_t>(n) < size && chain.file_end == 0)
            n = static_cast<ssize_t>(read_arriving(chain.fd, buffer, static_cast<size_t>(n), size));
        if (n > 0) {
            chain.offset += static_cast<uint64_t>(n);
            chain.read_any = true;
            return n;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int fault = errno;
            InputSpan &span = chain.spans.back();
            // A file that gave nothing (a directory, say) is left out whole;
            // one that fails part way would leave a gap in the stream.
            if (!chain.read_any) {
                span.fault = span.name + ": " + std::strerror(fault);
                close_input(chain);
                continue;
            }
            chain.error = span.name + ": read error: " + std::strerror(fault);
            return -1;
        }
        if (chain.offset < chain.file_end && cut_short(chain.fd, chain.opened_size)) {
            chain.error = chain.spans.back().name + ": read error: the file was cut short while read";
            return -1;
        }
        close_input(chain);  // end of this file: on to the next
    }
}

void close_input(InputChain &chain) {
    if (chain.fd > STDIN_FILENO) close(chain.fd);
    chain.fd = -1;
}

InputLocation locate(const InputChain &chain, uint64_t offset) {
    // The last file starting at or before the offset; empty files share
    // their start with the next one, which then wins.
    const InputSpan *found = nullptr;
    for (const InputSpan &span : chain.spans)
        if (span.start <= offset && span.fault.empty()) found = &span;
    if (found == nullptr) return {"(input)", offset};
    return {found->name, offset - found->start};
}

uint64_t total_input_size(const std::vector<std::string> &paths) {
    uint64_t total = 0;
    for (const std::string &path : paths.empty() ? std::vector<std::string>{kStdin} : paths) {
        struct stat st;
        const int r = is_stdin(path) ? fstat(STDIN_FILENO, &st) : stat(path.c_str(), &st);
        if (r != 0 || !S_ISREG(st.st_mode)) return 0;
        total += static_cast<uint64_t>(st.st_size);
    }
    return total;
}

}  // namespace icvconv
