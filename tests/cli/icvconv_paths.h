// Where the CLI tests find the binary under test, the module and the samples.
#pragma once

#include <string>

#include "tests/cli/process_runner.h"

inline const std::string kIcvconv = ICVCONV_PATH;
inline const std::string kModuleDir = WUK_MODULE_BUILD_DIR;
inline const std::string kExamplesDir = WUK_EXAMPLES_DIR;

// icvconv with these arguments, the module taken from the build tree.
inline ProcessSpec icvconv_spec(const ScratchDir &scratch, std::vector<std::string> args) {
    ProcessSpec spec;
    spec.argv.push_back(kIcvconv);
    for (std::string &a : args) spec.argv.push_back(std::move(a));
    spec.env = {{"WUK_ICONV_MODULE_DIR", kModuleDir}};
    spec.work_dir = scratch.dir;
    spec.cwd = scratch.dir;
    return spec;
}
