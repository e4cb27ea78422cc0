// The stand-in host refuses what it cannot use, with a message naming the
// file and the fault, and finds the module by its names.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "wuk-iconv/icv_host.h"
#include "tests/support/loaded_module.h"

namespace {

// A path the loader must turn down; the message is matched as a substring, so the rest of the
// error text may vary.
struct Refusal {
    const char *name;
    std::string path;
    const char *message;  // part of the error text
};

// Expects the load to fail with a null handle and returns the error text, leaving the caller to
// judge the wording.
std::string load_error(const std::string &path) {
    icv_module m;
    char error[ICV_HOST_ERROR_MAX] = "";
    EXPECT_EQ(icv_host_load_file(&m, path.c_str(), error, sizeof error), -1) << path;
    EXPECT_EQ(m.handle, nullptr);
    return error;
}

std::string scratch_file(const char *name, const char *content, mode_t mode) {
    const std::string path = std::string(WUK_BINARY_DIR) + "/" + name;
    // The temporary stream is destroyed at the end of this statement, so the content is written
    // and the file closed before the mode changes.
    std::ofstream(path) << content;
    chmod(path.c_str(), mode);
    return path;
}

// A shared object of the other word size than this process.
std::string other_architecture_object() {
    for (const char *p : {"/lib/x86_64-linux-gnu/libc.so.6", "/usr/lib32/libc.so.6", "/lib32/libc.so.6"}) {
        // Word size is told from the pointer size here and from a 32 in the path below. A 64-bit
        // process therefore skips the x86_64 path and takes the first readable lib32 one.
        const bool ours_is_32 = sizeof(void *) == 4;
        const bool file_is_32 = std::string(p).find("32") != std::string::npos;
        if (ours_is_32 != file_is_32 && access(p, R_OK) == 0) return p;
    }
    // An empty result tells the caller to leave the case out, as not every machine has libraries
    // of both sizes.
    return "";
}

TEST(HostLoader, RefusesWhatItCannotUse) {
    const std::string fakes = WUK_FAKE_MODULE_DIR;
    std::vector<Refusal> cases = {
        {"missing file", fakes + "/no-such_TO_UTF-16LE.so", "cannot find module"},
        {"directory", fakes, "not a module file"},
        {"not an object", scratch_file("garbage_TO_X.so", "not an ELF file\n", 0644), "cannot load module"},
        {"wrong version", fakes + "/wrong-version_TO_UTF-16LE.so", "unsupported interface version 2"},
        {"missing entry point", fakes + "/missing-entry_TO_UTF-16LE.so", "missing entry point _icv_iconvstr"},
    };
    // Mode 0 would not stop root, so the case would reach a different error there.
    if (geteuid() != 0)  // root reads any file
        cases.push_back({"unreadable", scratch_file("unreadable_TO_X.so", "x", 0), "cannot read module"});
    const std::string other = other_architecture_object();
    if (!other.empty()) cases.push_back({"wrong architecture", other, "cannot load module"});

    for (const Refusal &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string error = load_error(c.path);
        // Every refusal has to name the full path as well as the fault.
        EXPECT_NE(error.find(c.path), std::string::npos) << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

TEST(HostLoader, FindsModuleByNamesInGivenDirectory) {
    icv_module m;
    char error[ICV_HOST_ERROR_MAX] = "";
    // The file name is built as from, _TO_, to and .so, and the error must show it so that a user
    // sees what was looked for.
    ASSERT_EQ(icv_host_load(&m, WUK_FAKE_MODULE_DIR "/..", "nothing", "here", error, sizeof error), -1);
    EXPECT_NE(std::string(error).find("nothing_TO_here.so"), std::string::npos) << error;

    // The environment variable must be set before this test runs, because a null result cannot
    // build a std::string.
    const std::string dir = std::getenv(ICV_HOST_DIR_ENV);
    ASSERT_EQ(icv_host_load(&m, dir.c_str(), kFromCode, kToCode, error, sizeof error), 0) << error;
    EXPECT_EQ(std::string(m.path), dir + "/wchar_t-eucJP_TO_UTF-16LE.so");
    EXPECT_EQ(m.version, 1);
    EXPECT_NE(m.iconv, nullptr);
    // An exported function is found by name, while a name the module does not export gives null
    // instead of an error.
    EXPECT_NE(icv_host_symbol(&m, "__read_eucwchar"), nullptr);
    EXPECT_EQ(icv_host_symbol(&m, "write_unicode"), nullptr);
    icv_host_unload(&m);
}

TEST(HostLoader, SearchesTheEnvironmentDirectoryFirst) {
    const char *dirs[4];
    // This has to be an ASSERT, since dirs[0] holds nothing to compare unless at least one
    // directory was filled in.
    ASSERT_GE(icv_host_search_dirs(dirs, 4), 1u);
    EXPECT_STREQ(dirs[0], std::getenv(ICV_HOST_DIR_ENV));

    icv_module m;
    char error[ICV_HOST_ERROR_MAX] = "";
    // A null directory makes the loader go through its search list. The message then speaks of no
    // module found, where a given directory led to one naming the file.
    ASSERT_EQ(icv_host_load(&m, nullptr, "missing-entry", "UTF-16LE", error, sizeof error), -1);
    EXPECT_NE(std::string(error).find("no module found"), std::string::npos) << error;
}

TEST(HostLoader, ListsModulesWithTheirVersions) {
    // The callback is a plain function pointer, which a capturing lambda cannot become, so the
    // lines are collected through the void pointer argument.
    struct Seen {
        std::vector<std::string> lines;
    } seen;
    const int n = icv_host_list(
        WUK_FAKE_MODULE_DIR,
        [](const char *from, const char *to, const char *, int32_t version, const char *error, void *ctx) {
            static_cast<Seen *>(ctx)->lines.push_back(std::string(from) + ">" + to + " " +
                                                      std::to_string(version) + (error ? " refused" : ""));
        },
        &seen);
    // Refused modules count too: one usable and two refused make 3.
    EXPECT_EQ(n, 3);
    // The order is alphabetical. A refused module is listed with version 0, even the one whose
    // load error reports version 2.
    EXPECT_EQ(seen.lines, (std::vector<std::string>{"missing-entry>UTF-16LE 0 refused", "wrong-builder>UTF-16LE 1",
                                                     "wrong-version>UTF-16LE 0 refused"}));
    // A directory that cannot be read gives -1, distinct from a count of 0.
    EXPECT_EQ(icv_host_list("/nonexistent-dir", nullptr, nullptr), -1);
}

}  // namespace
