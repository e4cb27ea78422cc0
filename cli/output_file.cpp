// Opening, writing and closing the output.
#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace icvconv {
namespace {

bool same_file(const struct stat &a, const struct stat &b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether an existing file at path is also one of the inputs (standard
// input included, when it is read).
bool is_an_input(const std::string &path, const std::vector<std::string> &inputs) {
    struct stat target;
    if (stat(path.c_str(), &target) != 0 || !S_ISREG(target.st_mode)) return false;
    bool reads_stdin = inputs.empty();
    for (const std::string &input : inputs) {
        if (input == "-") {
            reads_stdin = true;
            continue;
        }
        struct stat st;
        if (stat(input.c_str(), &st) == 0 && same_file(st, target)) return true;
    }
    struct stat in;
    return reads_stdin && fstat(STDIN_FILENO, &in) == 0 && same_file(in, target);
}

}  // namespace

bool open_output(OutputFile &out, const std::string &path, const std::vector<std::string> &inputs,
                 std::string &error) {
    if (path.empty()) {
        out.fd = STDOUT_FILENO;
        out.name = "(standard output)";
        out.owned = false;
        return true;
    }
    if (is_an_input(path, inputs)) {
        error = path + ": the output file is also an input";
        return false;
    }
    int fd;
    do fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    out.fd = fd;
    out.name = path;
    out.owned = true;
    return true;
}

bool write_output(OutputFile &out, const unsigned char *data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(out.fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            out.error = out.name + ": write error: " + std::strerror(n < 0 ? errno : EIO);
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool close_output(OutputFile &out) {
    if (!out.owned || out.fd < 0) return true;
    const int r = close(out.fd);
    out.fd = -1;
    if (r != 0 && errno != EINTR) {
        out.error = out.name + ": write error: " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace icvconv
