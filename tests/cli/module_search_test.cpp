// Where icvconv takes its module from: --module-dir alone, else
// WUK_ICONV_MODULE_DIR, then the module directory of its own tree. The first
// directory that holds the module decides: a module there that cannot be
// loaded is the error, never a reason to go on to the next directory.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/cli/icvconv_paths.h"
#include "tests/cli/process_runner.h"

namespace {

const std::string kModuleName = "wchar_t-eucJP_TO_UTF-16LE.so";
const std::string kBuildModule = kModuleDir + "/" + kModuleName;

struct Dirs {
    ScratchDir scratch;
    std::string good, broken, garbage, empty;

    Dirs() {
        good = scratch.path("good");
        broken = scratch.path("broken");
        garbage = scratch.path("garbage");
        empty = scratch.path("empty");
        for (const std::string &d : {good, broken, garbage, empty}) EXPECT_EQ(mkdir(d.c_str(), 0755), 0) << d;
        EXPECT_EQ(symlink(kBuildModule.c_str(), (good + "/" + kModuleName).c_str()), 0);
        // A module of another interface version, and a file that is no shared object.
        EXPECT_EQ(symlink(WUK_FAKE_MODULE_DIR "/wrong-version_TO_UTF-16LE.so", (broken + "/" + kModuleName).c_str()), 0);
        scratch.file("garbage/" + kModuleName, "not an ELF file");
    }
};

struct Search {
    const char *name;
    std::string option;                  // --module-dir's directory, or none
    std::string env;                     // WUK_ICONV_MODULE_DIR, or unset
    int status;
    std::vector<std::string> err;        // parts of standard error (none: empty)
    std::string loaded;                  // the directory whose module converts, when status is 0
};

// Directories named by role; resolved against a Dirs.
std::string dir_of(const Dirs &d, const std::string &role) {
    if (role == "good") return d.good;
    if (role == "broken") return d.broken;
    if (role == "garbage") return d.garbage;
    if (role == "empty") return d.empty;
    if (role == "build") return kModuleDir;
    return role;
}

const Search kSearches[] = {
    {"ModuleDirIsUsed", "good", "", 0, {}, "good"},
    {"ModuleDirWinsOverTheEnvironment", "good", "broken", 0, {}, "good"},
    {"BrokenModuleInModuleDirIsTheError", "broken", "good", 2, {"@broken/" + kModuleName + ": unsupported interface version 2 (expected 1)"}, ""},
    {"GarbageInModuleDirIsTheError", "garbage", "", 2, {"@garbage/" + kModuleName + ": cannot load module: "}, ""},
    {"ModuleDirWithoutTheModuleSearchesNothingElse", "empty", "good", 2, {"no module found (searched: @empty)"}, ""},
    {"EnvironmentWinsOverTheOwnTree", "", "good", 0, {}, "good"},
    {"BrokenModuleInTheEnvironmentIsTheError", "", "broken", 2, {"@broken/" + kModuleName + ": unsupported interface version 2"}, ""},
    {"GarbageInTheEnvironmentIsTheError", "", "garbage", 2, {"@garbage/" + kModuleName + ": cannot load module: "}, ""},
    {"EnvironmentWithoutTheModuleFallsToTheOwnTree", "", "empty", 0, {}, "build"},
    {"NoEnvironmentUsesTheOwnTree", "", "", 0, {}, "build"},
};

std::string substitute(std::string text, const Dirs &d) {
    for (const char *role : {"broken", "garbage", "empty", "good"}) {
        const std::string at = std::string("@") + role;
        for (size_t p; (p = text.find(at)) != std::string::npos;) text.replace(p, at.size(), dir_of(d, role));
    }
    return text;
}

// Shown by name in test listings and failures.
void PrintTo(const Search &c, std::ostream *os) { *os << c.name; }

class ModuleSearch : public testing::TestWithParam<Search> {};

TEST_P(ModuleSearch, TakesTheFirstDirectoryHoldingTheModule) {
    const Search &c = GetParam();
    Dirs d;
    const std::string input = d.scratch.file("t", "\xA4\xA2");
    for (const char *what : {"convert", "version"}) {
        std::vector<std::string> args;
        if (!c.option.empty()) args.push_back("--module-dir=" + dir_of(d, c.option));
        args.push_back(std::string(what) == "version" ? "--version" : input);
        ProcessSpec spec = icvconv_spec(d.scratch, args);
        spec.env.clear();
        if (c.env.empty()) spec.unset_env.push_back("WUK_ICONV_MODULE_DIR");
        else spec.env = {{"WUK_ICONV_MODULE_DIR", dir_of(d, c.env)}};
        const ProcessResult r = run_process(spec);
        EXPECT_EQ(r.signal, 0);
        if (std::string(what) == "version") {
            // --version names the module it would use, or why there is none.
            const std::string line = c.status == 0 ? "module: " + dir_of(d, c.loaded) + "/" + kModuleName +
                                                         " (interface version 1)\n"
                                                   : substitute(c.err.at(0), d);
            EXPECT_NE(r.out.find(line), std::string::npos) << line << "\nin:\n" << r.out;
            if (c.status != 0) {
                EXPECT_NE(r.out.find("module: not found: "), std::string::npos) << r.out;
            }
            continue;
        }
        EXPECT_EQ(r.exit_status, c.status) << r.err;
        if (c.status == 0) {
            EXPECT_EQ(r.out, "\x42\x30");
            EXPECT_EQ(r.err, "");
        }
        for (const std::string &part : c.err) {
            const std::string expected = substitute(part, d);
            EXPECT_NE(r.err.find(expected), std::string::npos) << expected << "\nstderr: " << r.err;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cli, ModuleSearch, testing::ValuesIn(kSearches),
                         [](const testing::TestParamInfo<Search> &info) { return info.param.name; });

}  // namespace
