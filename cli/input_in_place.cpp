// Reading the only input file in place.
#include "cli/input_in_place.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace icvconv {

bool open_in_place(InputChain &chain, InPlaceInput &in) {
    // Stream offset 0 must be the file's first byte, so a chain that has already begun reading is
    // refused.
    if (chain.paths.size() != 1 || chain.fd >= 0 || chain.next != 0) return false;
    const std::string &path = chain.paths[0];
    const bool standard = path == "-";
    int fd = STDIN_FILENO;
    if (!standard) {
        do fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        while (fd < 0 && errno == EINTR);
        if (fd < 0) return false;  // the stream read reports it
    }
    struct stat st;
    // Standard input may already stand partway in; on a pipe lseek gives -1, which the next test
    // refuses.
    const off_t at = standard ? lseek(fd, 0, SEEK_CUR) : 0;
    // An offset past the end would make the unsigned size below wrap.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || at < 0 || at > st.st_size) {
        // Neither chain nor in has changed yet, so the caller can still read the chain as a
        // stream.
        if (!standard) close(fd);
        return false;
    }
    in.fd = fd;
    in.standard = standard;
    // A 100-byte file standing at 30 gives base 30, size 70 and opened_size 100.
    in.base = static_cast<uint64_t>(at);
    in.size = static_cast<uint64_t>(st.st_size - at);
    in.opened_size = static_cast<uint64_t>(st.st_size);
    // The chain holds the file as if it were being read, for messages and
    // for close_input.
    chain.fd = fd;
    chain.next = 1;
    chain.spans.push_back({display_name(path), 0});
    return true;
}

ssize_t read_in_place(InPlaceInput &in, const InputChain &chain, uint64_t offset, unsigned char *buffer,
                      size_t size) {
    ssize_t n;
    // pread leaves the descriptor's own offset alone, so threads can share it.
    do n = pread(in.fd, buffer, size, static_cast<off_t>(in.base + offset));
    while (n < 0 && errno == EINTR);
    if (n > 0) return n;
    if (n == 0 && !cut_short(in.fd, in.opened_size)) return 0;
    const std::string what = n < 0 ? std::strerror(errno) : "the file was cut short while read";
    std::lock_guard<std::mutex> l(in.lock);
    // Later failures still return -1 but keep the first message.
    if (in.error.empty()) in.error = chain.spans.back().name + ": read error: " + what;
    return -1;
}

void settle_in_place(InPlaceInput &in, uint64_t input_read) {
    if (in.fd < 0 || !in.standard) return;
    // With base 30 and 50 bytes read, the offset becomes 80.
    lseek(in.fd, static_cast<off_t>(in.base + input_read), SEEK_SET);
}

}  // namespace icvconv
