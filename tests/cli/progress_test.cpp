// --progress on a terminal: the bar is drawn on standard error and removed
// again, and the output is the same as without it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/cli/icvconv_paths.h"
#include "tests/cli/process_runner.h"

extern char **environ;

namespace {

TEST(Progress, DrawnAndRemovedOnATerminal) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) GTEST_SKIP() << "no pseudo-terminal here";
    const std::string slave = ptsname(master);

    ScratchDir scratch;
    const std::string input = scratch.file("big.eucjp", std::string(3u << 20, 'a'));
    const std::string out = scratch.path("out");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, slave.c_str(), O_RDWR, 0);
    std::vector<std::string> args = {kIcvconv, "--progress", "--module-dir=" + kModuleDir, "-o", out, input};
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);

    // Read the terminal until the child is gone and nothing more comes.
    std::string screen;
    int status = 0;
    bool exited = false;
    while (true) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, exited ? 0 : 100) > 0 && (p.revents & POLLIN)) {
            char buf[4096];
            const ssize_t n = read(master, buf, sizeof buf);
            if (n > 0) {
                screen.append(buf, static_cast<size_t>(n));
                continue;
            }
        }
        if (exited) break;
        exited = waitpid(pid, &status, WNOHANG) == pid;
    }
    close(master);

    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << screen;
    EXPECT_NE(screen.find("%"), std::string::npos) << screen;
    EXPECT_NE(screen.find("MiB"), std::string::npos) << screen;
    // Removed at the end: carriage return and erase-line come last.
    EXPECT_EQ(screen.substr(screen.size() - 4), "\r\033[K") << screen;
    EXPECT_EQ(read_file(out).size(), 2 * (3u << 20));
}

}  // namespace
