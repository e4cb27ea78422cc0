// posix_spawn with redirected streams.
#include "tests/cli/process_runner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

// Runs a child with its standard streams redirected to files and returns their bytes once it has
// ended. run_process builds the child's environment, spawns it, waits, then reads the two output
// files back from the work directory. Those files have fixed names there, so a second run in the
// same directory overwrites the first one's. ScratchDir supplies such a directory and deletes it
// on destruction.
extern char **environ;

namespace {

std::vector<std::string> child_environment(const ProcessSpec &spec) {
    std::vector<std::string> env;
    for (char **e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        // An entry "LANG=C" gives the name "LANG"; without an equals sign the whole entry is the
        // name.
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const auto &[n, v] : spec.env) replaced = replaced || n == name;
        for (const std::string &n : spec.unset_env) replaced = replaced || n == name;
        if (!replaced) env.push_back(entry);
    }
    for (const auto &[n, v] : spec.env) env.push_back(n + "=" + v);
    return env;
}

// The result borrows the strings' buffers, so they must outlive it unchanged; the closing null
// ends the list for posix_spawn.
std::vector<char *> pointers(std::vector<std::string> &strings) {
    std::vector<char *> p;
    for (std::string &s : strings) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

}  // namespace

// A file that cannot be opened reads as an empty string, not as an error.
std::string read_file(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

ProcessResult run_process(const ProcessSpec &spec) {
    ProcessResult result;
    const std::string out_path = spec.work_dir + "/.stdout";
    const std::string err_path = spec.work_dir + "/.stderr";

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO,
                                     spec.stdin_file.empty() ? "/dev/null" : spec.stdin_file.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // File actions run in the order added, so relative stream paths are opened before the
    // directory changes and still mean this process's directory.
    if (!spec.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, spec.cwd.c_str());

    std::vector<std::string> args = spec.argv;
    std::vector<std::string> env = child_environment(spec);
    std::vector<char *> argv = pointers(args);
    std::vector<char *> envp = pointers(env);

    pid_t pid;
    const int r = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (r != 0) {
        result.err = std::string("posix_spawn: ") + std::strerror(r);
        return result;
    }

    int status = 0;
    // A signal handled here can interrupt the wait, which must then be repeated to reap the child.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal leaves exit_status at -1.
    if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    result.out = read_file(out_path);
    result.err = read_file(err_path);
    return result;
}

ScratchDir::ScratchDir() {
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/icvconv-test-XXXXXX";
    // mkdtemp overwrites the X's in place, so pattern then holds the real name.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    // The error_code overload reports failures without throwing out of the destructor.
    std::filesystem::remove_all(dir, ignored);
}

std::string ScratchDir::file(const std::string &name, const std::string &content) const {
    const std::string p = path(name);
    std::ofstream(p, std::ios::binary) << content;
    return p;
}
