// icvconv with several workers does what it does with one, through the real
// binary: the same output, messages in the same order, the same files
// opened, the same exit status, and standard input left where one worker
// leaves it; for files whose size reads 0 or a page (proc, sysfs) too.
// Also: a standard output that is one of the inputs is refused, a file is
// read to its end whatever its size says, and one cut short while read is
// an error whichever way it is read.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <string>
#include <vector>

#include "tests/cli/icvconv_paths.h"
#include "cli/input_chain.h"
#include "cli/input_in_place.h"

namespace {

// Arguments with "@name" standing for the scratch file of that name.
std::vector<std::string> in_scratch(const ScratchDir &scratch, const std::vector<std::string> &args) {
    std::vector<std::string> out;
    for (const std::string &a : args) out.push_back(a.size() > 1 && a[0] == '@' ? scratch.path(a.substr(1)) : a);
    return out;
}

bool exists(const std::string &path) { return access(path.c_str(), R_OK) == 0; }

struct Case {
    const char *name;
    std::vector<std::string> args;
    std::string stdin_file;  // "@name" or a path; empty: /dev/null
    int status;
};

// Mends, each held here: reading ahead opened inputs one worker never
// reaches (and hung in the open of a named pipe after a failing file),
// printed a later file's fault before an earlier file's failure, and named
// files under --verbose that one worker never reaches; a file whose size
// reads 0 (proc) converted to nothing, and one that reads a page and holds
// less (sysfs) failed as cut short.
TEST(ParallelCli, SeveralWorkersGiveWhatOneGives) {
    ScratchDir scratch;
    std::string big;
    for (int i = 0; big.size() < (3u << 20); ++i) big += "line " + std::to_string(i) + " \xA4\xA2\xA4\xA4\n";
    scratch.file("good", "good \xA4\xA2\n");
    scratch.file("good2", "second\n");
    scratch.file("bad", "ab\xFF" "cd\n");
    scratch.file("big", big);
    scratch.file("bigbad", big + "\xA0\n" + big);
    ASSERT_EQ(mkfifo(scratch.path("fifo").c_str(), 0600), 0);
    std::vector<Case> cases = {
        {"verbose names each file", {"--verbose", "@good", "@good2", "@big"}, "", 0},
        {"verbose stops at a failure", {"--verbose", "@bad", "@good", "@big"}, "", 1},
        {"a failure before a missing file", {"@bad", "@missing", "@good"}, "", 1},
        {"a missing file, then a failure", {"@missing", "@bad", "@good"}, "", 1},
        {"a failure in a large file, then more", {"--verbose", "@bigbad", "@missing", "@good"}, "", 1},
        {"no named pipe opened after a failure", {"@bad", "@fifo"}, "", 1},
        {"verbose standard input", {"--verbose", "-", "@good"}, "@good2", 0},
        {"a proc file", {"/proc/version"}, "", 0},
        {"a proc file on standard input", {}, "/proc/version", 0},
        {"a proc file, verbose", {"--verbose", "/proc/version", "@good"}, "", 0},
    };
    for (const char *page : {"/sys/devices/system/cpu/online", "/sys/kernel/mm/transparent_hugepage/enabled"})
        if (exists(page)) {
            cases.push_back({"a sysfs file", {page}, "", 0});
            cases.push_back({"a sysfs file on standard input", {}, page, 0});
        }
    for (const Case &c : cases) {
        ProcessResult want;
        for (const char *jobs : {"-j1", "-j4", "-j0", ""}) {
            std::vector<std::string> args = in_scratch(scratch, c.args);
            if (*jobs) args.insert(args.begin(), jobs);
            ProcessSpec spec = icvconv_spec(scratch, args);
            // A named pipe nobody writes blocks its open: a run that opens
            // it is stopped, and fails the case.
            spec.argv.insert(spec.argv.begin(), {"/usr/bin/timeout", "30"});
            spec.stdin_file = in_scratch(scratch, {c.stdin_file})[0];
            const ProcessResult r = run_process(spec);
            const std::string what = std::string(c.name) + " " + (*jobs ? jobs : "(default)");
            EXPECT_EQ(r.exit_status, c.status) << what << ": " << r.err;
            if (std::string(jobs) == "-j1") {
                want = r;
                if (c.status == 0) EXPECT_FALSE(r.out.empty()) << what;
                continue;
            }
            EXPECT_EQ(r.out, want.out) << what;
            EXPECT_EQ(r.err, want.err) << what;
        }
    }
}

// Mend: `icvconv FILE >> FILE` read what it wrote and grew FILE without
// end. A standard output that is a regular file and one of the inputs is
// refused before anything is read or written, as cat refuses it.
TEST(ParallelCli, StandardOutputThatIsAnInputIsRefused) {
    ScratchDir scratch;
    const std::string content = "keep \xA4\xA2\n";
    const std::string f = scratch.file("f", content);
    const std::string other = scratch.file("other", "b\n");
    const std::vector<std::vector<std::string>> inputs = {{f}, {other, f}, {"-"}, {}, {"-o", "-", f}};
    for (const std::vector<std::string> &files : inputs)
        for (const char *jobs : {"-j1", "-j4"}) {
            ProcessSpec spec = icvconv_spec(scratch, {});
            spec.argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" >> f", kIcvconv, jobs};
            spec.argv.insert(spec.argv.end(), files.begin(), files.end());
            spec.stdin_file = f;
            const ProcessResult r = run_process(spec);
            const std::string shown = std::string(jobs) + " " + (files.empty() ? "no file" : files.back());
            EXPECT_EQ(r.exit_status, 2) << shown << ": " << r.err;
            EXPECT_NE(r.err.find("(standard output): the output file is also an input"), std::string::npos) << r.err;
            EXPECT_EQ(read_file(f), content) << shown;
        }
}

// Mend: several workers read a regular standard input in place and left
// its offset where it was, so the next reader read it all again, and
// refused a standard input already partly read. Now the rest is converted
// and the offset stands behind it, as with one worker.
TEST(ParallelCli, StandardInputIsLeftBehindWhatWasConverted) {
    ScratchDir scratch;
    std::string big;
    for (int i = 0; big.size() < (2u << 20); ++i) big += "row " + std::to_string(i) + " \xA4\xA2\n";
    const std::string input = scratch.file("big", big);
    const std::string rest = scratch.file("rest", big.substr(100));
    ProcessSpec whole = icvconv_spec(scratch, {"-j1", rest});
    const ProcessResult want = run_process(whole);
    ASSERT_EQ(want.exit_status, 0);
    for (const char *jobs : {"-j1", "-j4", "-j0"}) {
        ProcessSpec spec = icvconv_spec(scratch, {});
        spec.argv = {"/bin/sh", "-c",
                     "dd bs=100 count=1 of=/dev/null 2>/dev/null && \"$0\" \"$1\" > a && cat > b", kIcvconv, jobs};
        spec.stdin_file = input;
        const ProcessResult r = run_process(spec);
        EXPECT_EQ(r.exit_status, 0) << jobs << ": " << r.err;
        EXPECT_EQ(read_file(scratch.path("a")), want.out) << jobs;
        EXPECT_EQ(read_file(scratch.path("b")), "") << jobs;
    }
}

// Mend: after a failure, several workers left standard input's offset
// where the furthest of them had read (up to its end), so that the next
// reader lost the input between. It is left where one worker's reads
// stop: faults by the ends of its reads, a character cut there, process
// code, an input already partly read.
TEST(ParallelCli, StandardInputAfterAFailureIsLeftWhereOneWorkerLeavesIt) {
    ScratchDir scratch;
    std::string big;
    for (int i = 0; big.size() < (3u << 20); ++i) big += "row " + std::to_string(i) + " \xA4\xA2\n";
    const auto with = [&](size_t at, const std::string &bad) { return big.substr(0, at) + bad + big.substr(at); };
    std::string code;
    for (unsigned char c : big.substr(0, 1u << 20)) code.append(reinterpret_cast<const char *>(std::array<unsigned, 1>{c}.data()), 4);
    struct Case {
        const char *name;
        std::string input;
        std::vector<std::string> args;
        int skip;  // bytes read before the run
    };
    const Case cases[] = {
        {"a fault early", with(100, "\xFF"), {}, 0},
        {"a fault ending a read", with(65535, "\xFF"), {}, 0},
        {"a fault beginning a read", with(65536, "\xFF"), {}, 0},
        {"a character cut by a read, then a fault", with(65535, "\xA4\xFF"), {}, 0},
        {"a fault in the middle", with(1500001, "\xA0"), {}, 0},
        {"a fault near the end", with(big.size() - 3, "\xA0"), {}, 0},
        {"a fault, the input partly read", with(2000000, "\xFF"), {}, 1000},
        {"an illegal value", code.substr(0, 2000000) + std::string("\x80\0\0\x40", 4) + code.substr(2000000), {"--input=wchar"}, 0},
    };
    for (const Case &c : cases) {
        const std::string input = scratch.file("in", c.input);
        std::string want;
        for (const char *jobs : {"-j1", "-j2", "-j4", "-j0"}) {
            ProcessSpec spec = icvconv_spec(scratch, {});
            spec.argv = {"/bin/sh", "-c",
                         "dd bs=" + std::to_string(std::max(c.skip, 1)) + " count=" + (c.skip ? "1" : "0") +
                             " of=/dev/null 2>/dev/null; \"$0\" \"$@\" > a; cat > b",
                         kIcvconv, jobs};
            spec.argv.insert(spec.argv.end(), c.args.begin(), c.args.end());
            spec.stdin_file = input;
            const ProcessResult r = run_process(spec);
            EXPECT_NE(r.err.find("icvconv:"), std::string::npos) << c.name << " " << jobs << ": no failure";
            const std::string rest = read_file(scratch.path("b"));
            if (std::string(jobs) == "-j1") {
                want = rest;
                EXPECT_LT(rest.size(), c.input.size()) << c.name;
            } else {
                EXPECT_EQ(rest.size(), want.size()) << c.name << " " << jobs;
            }
        }
    }
}

// Mend: `(printf 'prompt: '; sleep 2; printf 'answer\n') | icvconv -j 4`
// wrote nothing until the newline came, where one worker writes the
// prompt at once. Through a real pipe: the prompt's output must come
// before the rest of the line is sent (waiting up to 20 s for it).
TEST(ParallelCli, APromptIsWrittenBeforeTheLineEnds) {
    for (const char *jobs : {"-j1", "-j4", "-j0"}) {
        int in[2], out[2];
        ASSERT_EQ(pipe(in), 0);
        ASSERT_EQ(pipe(out), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            dup2(in[0], STDIN_FILENO);
            dup2(out[1], STDOUT_FILENO);
            for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
            setenv("WUK_ICONV_MODULE_DIR", kModuleDir.c_str(), 1);
            execl(kIcvconv.c_str(), kIcvconv.c_str(), jobs, static_cast<char *>(nullptr));
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        const std::string prompt = "prompt: ";
        ASSERT_EQ(write(in[1], prompt.data(), prompt.size()), static_cast<ssize_t>(prompt.size()));
        std::string got;
        while (got.size() < 2 * prompt.size()) {
            pollfd p{out[0], POLLIN, 0};
            if (poll(&p, 1, 20000) <= 0) break;
            char buffer[64];
            const ssize_t n = read(out[0], buffer, sizeof buffer);
            if (n <= 0) break;
            got.append(buffer, static_cast<size_t>(n));
        }
        const std::string rest = "answer\n";
        EXPECT_EQ(write(in[1], rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
        close(in[1]);
        std::string tail;
        char buffer[64];
        for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) tail.append(buffer, static_cast<size_t>(n));
        close(out[0]);
        int status = 0;
        waitpid(child, &status, 0);
        const auto utf16 = [](const std::string &a) {
            std::string u;
            for (char c : a) u += std::string{c, '\0'};
            return u;
        };
        EXPECT_EQ(got, utf16(prompt)) << jobs << ": the prompt was held back";
        EXPECT_EQ(got + tail, utf16(prompt + rest)) << jobs;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << jobs;
    }
}

// Mend: a file cut short while read was converted as far as it went, with
// status 0, when read as a stream, and failed only when read in place. It
// is a read error both ways: it ends before the size it had when opened,
// and its size is smaller now.
TEST(ParallelCli, FileCutShortWhileReadIsAReadError) {
    ScratchDir scratch;
    for (size_t cut_to : {size_t{0}, size_t{50}, size_t{5000}})
        for (bool in_place : {false, true}) {
            const std::string path = scratch.file("f", std::string(10000, 'a'));
            icvconv::InputChain chain = icvconv::make_input_chain({path});
            icvconv::InPlaceInput place;
            if (in_place) ASSERT_TRUE(icvconv::open_in_place(chain, place));
            unsigned char buffer[100];
            ASSERT_EQ(in_place ? icvconv::read_in_place(place, chain, 0, buffer, sizeof buffer)
                               : icvconv::read_input(chain, buffer, sizeof buffer),
                      100);
            ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(cut_to)), 0);
            ssize_t n;
            uint64_t at = 100;
            do {
                n = in_place ? icvconv::read_in_place(place, chain, at, buffer, sizeof buffer)
                             : icvconv::read_input(chain, buffer, sizeof buffer);
                if (n > 0) at += static_cast<uint64_t>(n);
            } while (n > 0);
            const std::string what = "cut to " + std::to_string(cut_to) + (in_place ? ", in place" : ", a stream");
            EXPECT_EQ(n, -1) << what;
            const std::string &error = in_place ? place.error : chain.error;
            EXPECT_NE(error.find("cut short while read"), std::string::npos) << what << ": " << error;
            icvconv::close_input(chain);
        }
}

// Mend: the in-place reader stopped at the size a file had when opened,
// so what was appended while it was converted was lost. Read in place or
// as a stream, a file is read on to where a read returns 0.
TEST(ParallelCli, FileGrownWhileReadIsReadToItsEnd) {
    ScratchDir scratch;
    for (bool in_place : {false, true}) {
        const std::string path = scratch.file("f", std::string(1000, 'a'));
        icvconv::InputChain chain = icvconv::make_input_chain({path});
        icvconv::InPlaceInput place;
        if (in_place) ASSERT_TRUE(icvconv::open_in_place(chain, place));
        unsigned char buffer[700];
        uint64_t at = 0;
        ssize_t n;
        bool appended = false;
        do {
            n = in_place ? icvconv::read_in_place(place, chain, at, buffer, sizeof buffer)
                         : icvconv::read_input(chain, buffer, sizeof buffer);
            if (n > 0) at += static_cast<uint64_t>(n);
            if (!appended) {
                std::ofstream(path, std::ios::app) << std::string(5000, 'b');
                appended = true;
            }
        } while (n > 0);
        EXPECT_EQ(n, 0) << in_place;
        EXPECT_EQ(at, 6000u) << (in_place ? "in place" : "a stream");
        icvconv::close_input(chain);
    }
}

// Mend: a file whose size reads 0 on a file system missing from a list of
// such file systems (binfmt_misc here; configfs and FUSE ones are alike)
// converted to nothing with status 0 under several workers. Mounted in a
// private mount namespace, as root; skipped where that cannot be done.
TEST(ParallelCli, FileWhoseSizeReadsZeroIsReadWhole) {
    if (geteuid() != 0 || access("/usr/bin/unshare", X_OK) != 0) GTEST_SKIP() << "needs root and unshare";
    ScratchDir scratch;
    const std::string dir = scratch.path("binfmt");
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    std::string want;
    for (const char *jobs : {"-j1", "-j4", "-j0", "-j2"})
        for (bool standard : {false, true}) {
            ProcessSpec spec = icvconv_spec(scratch, {});
            const std::string run = standard ? "\"$0\" \"$1\" < \"$2/status\"" : "\"$0\" \"$1\" \"$2/status\"";
            spec.argv = {"/usr/bin/unshare", "-m", "--propagation", "private", "/bin/sh", "-c",
                         "mount -t binfmt_misc none \"$2\" || exit 77; " + run, kIcvconv, jobs, dir};
            const ProcessResult r = run_process(spec);
            if (r.exit_status == 77) GTEST_SKIP() << "binfmt_misc cannot be mounted here: " << r.err;
            const std::string what = std::string(jobs) + (standard ? " on standard input" : "");
            EXPECT_EQ(r.exit_status, 0) << what << ": " << r.err;
            if (want.empty()) {
                want = r.out;
                ASSERT_FALSE(want.empty()) << what;
            }
            EXPECT_EQ(r.out, want) << what;
        }
}

// Mend: after a write cut short (ulimit -f), --stats named the bytes of
// the writes that succeeded, which depends on how the output was
// buffered: one count under -j1, another under -j4. It names the bytes
// the output took, and they are the same under every number of workers.
TEST(ParallelCli, AWriteCutShortCountsWhatTheOutputTook) {
    ScratchDir scratch;
    std::string text;
    for (int i = 0; text.size() < (3u << 20); ++i) text += "unmapped \xA9\xA1 " + std::to_string(i) + "\n";
    const std::string input = scratch.file("in", text);
    for (const char *blocks : {"1", "700", "3000"}) {
        ProcessResult want;
        std::string want_out;
        for (const char *jobs : {"-j1", "-j2", "-j4"}) {
            ProcessSpec spec = icvconv_spec(scratch, {});
            spec.argv = {"/bin/sh", "-c", std::string("trap '' XFSZ; ulimit -f ") + blocks + "; exec \"$0\" \"$@\" > out",
                         kIcvconv, jobs, "--stats", input};
            const ProcessResult r = run_process(spec);
            const std::string out = read_file(scratch.path("out"));
            const std::string what = std::string(jobs) + ", ulimit -f " + blocks;
            EXPECT_EQ(r.exit_status, 2) << what << ": " << r.err;
            EXPECT_EQ(out.size(), std::stoul(blocks) * 512) << what;  // blocks of 512 bytes in sh
            EXPECT_NE(r.err.find(std::to_string(out.size() / 2) + " (" + std::to_string(out.size()) + " bytes)"),
                      std::string::npos) << what << ": " << r.err;
            if (std::string(jobs) == "-j1") {
                want = r;
                want_out = out;
                continue;
            }
            EXPECT_EQ(r.err, want.err) << what;
            EXPECT_EQ(out, want_out) << what;
        }
    }
}

// Mend: after a write failure the counts and the closing note differed
// between one worker and several, and said "written as U+FFFD" of
// characters never written. Now the messages are the same under every -j,
// and name only what was written.
TEST(ParallelCli, AfterAWriteFailureTheMessagesAreThoseOfOneWorker) {
    ScratchDir scratch;
    std::string text;
    for (int i = 0; text.size() < (3u << 20); ++i) text += "unmapped \xA9\xA1 " + std::to_string(i) + "\n";
    const std::string input = scratch.file("in", text);
    for (bool stats : {false, true}) {
        std::string want;
        for (const char *jobs : {"-j1", "-j4", "-j0"}) {
            ProcessSpec spec = icvconv_spec(scratch, {});
            spec.argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" > /dev/full", kIcvconv, jobs, input};
            if (stats) spec.argv.push_back("--stats");
            const ProcessResult r = run_process(spec);
            EXPECT_EQ(r.exit_status, 2) << jobs << ": " << r.err;
            EXPECT_EQ(r.err.find("U+FFFD"), std::string::npos) << jobs << ": " << r.err;
            EXPECT_NE(r.err.find("write error"), std::string::npos) << jobs << ": " << r.err;
            if (std::string(jobs) == "-j1") want = r.err;
            else EXPECT_EQ(r.err, want) << jobs;
        }
    }
}

// For several workers the read that reaches the end of a file comes out
// short even where the file ends just where the read would, so that what
// was read is converted and written (a failure in it found) before the
// next file is opened.
TEST(ParallelCli, ReadingForSeveralWorkersEndsEachFileShort) {
    ScratchDir scratch;
    const std::string first = scratch.file("first", std::string(100, 'a'));
    const std::string second = scratch.file("second", "b");
    icvconv::InputChain chain = icvconv::make_input_chain({first, second});
    chain.gather = true;
    unsigned char buffer[100];
    const ssize_t n = icvconv::read_input(chain, buffer, sizeof buffer);
    EXPECT_LT(n, 100);
    EXPECT_GT(n, 0);
    EXPECT_EQ(chain.spans.size(), 1u) << "the second file was opened with the first one's end";
    EXPECT_EQ(icvconv::read_input(chain, buffer, sizeof buffer), 100 - n);
    EXPECT_EQ(chain.spans.size(), 1u);
    EXPECT_EQ(icvconv::read_input(chain, buffer, sizeof buffer), 1);
    EXPECT_EQ(chain.spans.size(), 2u);
    icvconv::close_input(chain);
}

}  // namespace
