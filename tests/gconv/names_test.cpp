// Every charset name of ours opened against glibc's charsets and against
// each other, as the source and as the target, each in a child process so
// that an abort inside glibc is seen: a pair the adapter serves opens and
// converts, any other fails cleanly with EINVAL, as an unknown pair does. Run with glibc's cache in
// force too (the installed tests), where a gconv-modules file that lists a
// charset without a way back from it makes iconv_open abort.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gconv/charsets.h"
#include "tests/gconv/gconv_support.h"

using namespace gconv_test;

namespace {

const char *const kGlibcCharsets[] = {
    "UTF-8",     "UTF-16", "UTF-16LE", "UTF-16BE",    "UTF-32",        "UCS-2",      "UCS-4",    "WCHAR_T",
    "SHIFT_JIS", "CP932",  "EUC-JP",   "EUC-JP-MS",   "ISO-2022-JP",   "ISO-2022-JP-3", "ASCII", "ISO-8859-1",
    "UTF-7",     "EUC-KR", "GB18030",  "IBM943",
};

enum Outcome { kConverted = 0, kRefused = 10, kOtherError = 11 };

// In a child: opens the pair and, when it opens, converts a little and
// flushes. Its exit status is the outcome; a signal is an abort.
int try_pair(const std::string &to, const std::string &from, const std::string &sample) {
    const pid_t pid = fork();
    if (pid == 0) {
        errno = 0;
        iconv_t cd = iconv_open(to.c_str(), from.c_str());
        if (cd == reinterpret_cast<iconv_t>(-1)) _exit(errno == EINVAL ? kRefused : kOtherError);
        char out[512];
        char *in = const_cast<char *>(sample.data()), *o = out;
        size_t inleft = sample.size(), left = sizeof out;
        iconv(cd, &in, &inleft, &o, &left);
        iconv(cd, nullptr, nullptr, &o, &left);
        iconv_close(cd);
        _exit(kConverted);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

TEST(GconvNames, EveryNameAgainstGlibcsCharsets) {
    std::vector<std::string> ours;
    for (const wuk_gconv::SourceName &s : wuk_gconv::kSources)
        for (const wuk_gconv::Variant &v : wuk_gconv::kVariants) ours.push_back(std::string(s.name) + v.suffix);
    const std::string text = bytes({'a', 0xA4, 0xA2, 0xA9, 0xA1, 0xFF, 'I', 'L', '-', '-', 'A', '4'});
    const std::string values = value_bytes({'a', eucjp::build_value(1, 0xA4, 0xA2), 0x40000080u});
    // Restoring writes raw bytes: a restoring source only into UTF-16LE,
    // a restoring target only as EUC-JP text.
    const bool installed = std::getenv("WUK_GCONV_INSTALLED") != nullptr;
    auto restoring = [](const std::string &name) { return name.find("-RESTORE") != std::string::npos; };
    auto served_target = [&](const std::string &name) { return !restoring(name) || name.rfind("EUC-JP-WUK", 0) == 0; };
    for (const std::string &name : ours) {
        const std::string &sample = name.rfind("EUC-JP-WUK", 0) == 0 ? text : values;
        for (const char *charset : kGlibcCharsets) {
            const int want = restoring(name) && std::strcmp(charset, "UTF-16LE") != 0 ? kRefused : kConverted;
            EXPECT_EQ(try_pair(charset, name, sample), want) << name << " to " << charset;
            EXPECT_EQ(try_pair(name, charset, "abc"), served_target(name) ? kConverted : kRefused)
                << charset << " to " << name;
        }
        // Ours to ours runs through INTERNAL. Without glibc's cache
        // (GCONV_PATH) glibc's search of chains takes a restoring source
        // through its direct step to UTF-16LE and on, where nothing is
        // restored: only the cache's answer is held.
        for (const std::string &other : ours) {
            if (restoring(name) && !installed) continue;
            EXPECT_EQ(try_pair(other, name, sample), !restoring(name) && served_target(other) ? kConverted : kRefused)
                << name << " to " << other;
        }
    }
}
