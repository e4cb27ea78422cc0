// Opening, writing and closing the output.
#include "cli/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace icvconv {
namespace {

constexpr const char kStandardOutput[] = "-";

// An inode number is unique only within its device, so both are compared. This also recognises one
// file under two paths, through a hard link or a symbolic link that stat has followed.
bool same_file(const struct stat &a, const struct stat &b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether an existing file at path is also one of the inputs (standard
// input included, when it is read).
bool is_an_input(const struct stat &target, const std::vector<std::string> &inputs) {
    // Only a regular file can be spoiled by being read and written at once; a terminal or
    // /dev/null may well be both input and output.
    if (!S_ISREG(target.st_mode)) return false;
    bool reads_stdin = inputs.empty();
    for (const std::string &input : inputs) {
        if (input == "-") {
            reads_stdin = true;
            continue;
        }
        struct stat st;
        // An input that cannot be examined is passed over here and does not stop the run at this
        // point.
        if (stat(input.c_str(), &st) == 0 && same_file(st, target)) return true;
    }
    struct stat in;
    return reads_stdin && fstat(STDIN_FILENO, &in) == 0 && same_file(in, target);
}

bool open_named(OutputFile &out) {
    int fd;
    // O_TRUNC empties an existing file, so this call is put off until there is data to write or
    // the run has succeeded.
    do fd = open(out.name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        out.error = out.name + ": " + std::strerror(errno);
        return false;
    }
    out.fd = fd;
    return true;
}

// Whether open_named would be allowed, asked without creating anything: an
// existing file must be writable, a new one needs a writable directory.
bool may_write(const std::string &path, std::string &error) {
    if (access(path.c_str(), F_OK) == 0) {
        struct stat st;
        // Asked explicitly because a directory can pass the W_OK test below, although it cannot be
        // opened for writing.
        if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            error = path + ": " + std::strerror(EISDIR);
            return false;
        }
        if (access(path.c_str(), W_OK) == 0) return true;
    } else if (errno == ENOENT) {
        const size_t slash = path.rfind('/');
        // "out" is looked up in ".", "/out" in "/" and "a/out" in "a". Creating an entry takes
        // both write and search permission on the directory.
        const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
        if (access(dir.c_str(), W_OK | X_OK) == 0) return true;
    }
    error = path + ": " + std::strerror(errno);
    return false;
}

}  // namespace

bool open_output(OutputFile &out, const std::string &path, const std::vector<std::string> &inputs,
                 std::string &error) {
    struct stat target;
    if (path.empty() || path == kStandardOutput) {
        // As cat refuses it: the run would read what it writes, and a file
        // opened for appending would grow without end.
        if (fstat(STDOUT_FILENO, &target) == 0 && is_an_input(target, inputs)) {
            error = "(standard output): the output file is also an input";
            return false;
        }
        out.fd = STDOUT_FILENO;
        out.name = "(standard output)";
        out.owned = false;
        return true;
    }
    if (stat(path.c_str(), &target) == 0 && is_an_input(target, inputs)) {
        error = path + ": the output file is also an input";
        return false;
    }
    if (!may_write(path, error)) return false;
    // A descriptor of -1 with a name set means the file is accepted but not yet opened;
    // write_output or close_output opens it.
    out.fd = -1;
    out.name = path;
    out.owned = true;
    return true;
}

bool write_output(OutputFile &out, const unsigned char *data, size_t size) {
    // A call with no data does not create the file.
    if (size > 0 && out.fd < 0 && !open_named(out)) return false;
    while (size > 0) {
        const ssize_t n = write(out.fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        // A write of 0 bytes for a nonzero size sets no errno and would repeat forever, so it is
        // reported as EIO.
        if (n <= 0) {
            out.error = out.name + ": write error: " + std::strerror(n < 0 ? errno : EIO);
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
        out.written += static_cast<uint64_t>(n);
    }
    return true;
}

bool close_output(OutputFile &out, bool succeeded) {
    if (!out.owned) return true;
    // Still unopened means nothing was written. After a failed run an existing file is thus left
    // as it was, and that counts as no further error; after a successful one the file is created
    // or emptied here, so empty output still yields a file.
    if (out.fd < 0 && (!succeeded || !open_named(out))) return !succeeded;
    const int r = close(out.fd);
    out.fd = -1;
    out.owned = false;
    // close can report an earlier write that failed late, so its result matters. After EINTR it is
    // not repeated, since the descriptor may already be released and its number reused.
    if (r != 0 && errno != EINTR) {
        out.error = out.name + ": write error: " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace icvconv
