// Runs a program as a child process with its standard streams in files,
// and collects what it wrote and how it ended.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct ProcessResult {
    int exit_status = -1;  // -1: killed by a signal, or not started
    int signal = 0;
    std::string out;       // standard output, as bytes
    std::string err;       // standard error
};

struct ProcessSpec {
    std::vector<std::string> argv;                          // argv[0] is the program path
    std::string stdin_file;                                 // empty: /dev/null
    std::vector<std::pair<std::string, std::string>> env;   // set for the child
    std::vector<std::string> unset_env;                     // removed for the child
    std::string work_dir;                                   // where the streams' files go
    std::string cwd;                                        // the child's directory; empty: this one's
};

ProcessResult run_process(const ProcessSpec &spec);

// A fresh directory under the test's temporary directory, removed with
// everything in it at scope end.
struct ScratchDir {
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;

    // Writes a file in the directory and returns its path.
    std::string file(const std::string &name, const std::string &content) const;
    std::string path(const std::string &name) const { return dir + "/" + name; }

    std::string dir;
};

std::string read_file(const std::string &path);
