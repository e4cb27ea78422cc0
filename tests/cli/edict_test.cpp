// The whole edict dictionary (EUC-JP, about 19 MB) through icvconv against
// glibc's EUC-JP-MS converter, character by character: equal everywhere but
// at the seven cells where the module keeps the JIS values. And in constant
// memory: the peak resident set barely exceeds that of a tiny input, and
// stays bounded on every CPU.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "wuk-iconv/eucjp_text.h"
#include "tests/support/jis_cells.h"
#include "tests/cli/icvconv_paths.h"
#include "tests/cli/process_runner.h"

namespace {

const char kEdict[] = "/usr/share/edict/edict";

uint16_t unit_at(const std::string &utf16, size_t i) {
    return static_cast<uint16_t>(static_cast<unsigned char>(utf16[2 * i]) |
                                 static_cast<unsigned char>(utf16[2 * i + 1]) << 8);
}

// icvconv under peak_rss; peak_kib is its peak resident set.
ProcessResult run_measured(const ScratchDir &scratch, std::vector<std::string> args, long &peak_kib) {
    ProcessSpec spec = icvconv_spec(scratch, std::move(args));
    const std::string report = scratch.path("peak");
    spec.argv.insert(spec.argv.begin(), {PEAK_RSS_PATH, report});
    const ProcessResult r = run_process(spec);
    peak_kib = std::atol(read_file(report).c_str());
    return r;
}

bool have_glibc_eucjp_ms() {
    return std::system("iconv -f EUC-JP-MS -t UTF-16LE </dev/null >/dev/null 2>&1") == 0;
}

TEST(Edict, MatchesGlibcButForTheJisCellsInConstantMemory) {
    struct stat st;
    if (stat(kEdict, &st) != 0) GTEST_SKIP() << kEdict << " is absent (Debian package edict)";
    if (!have_glibc_eucjp_ms()) GTEST_SKIP() << "glibc iconv has no EUC-JP-MS here";

    ScratchDir scratch;
    const std::string ours_path = scratch.path("ours.utf16le");
    long edict_peak = 0;
    const ProcessResult ours = run_measured(scratch, {"--stats", "-j", "1", "-o", ours_path, kEdict}, edict_peak);
    ASSERT_EQ(ours.exit_status, 0) << ours.err;

    const std::string glibc_path = scratch.path("glibc.utf16le");
    ASSERT_EQ(std::system(("iconv -f EUC-JP-MS -t UTF-16LE " + std::string(kEdict) + " > " + glibc_path).c_str()), 0);

    const std::string text = read_file(kEdict);
    const std::string mine = read_file(ours_path);
    const std::string theirs = read_file(glibc_path);
    ASSERT_EQ(mine.size(), theirs.size());

    // Both give one unit per character (edict lies in the BMP), so the
    // characters of the text index both outputs.
    size_t pos = 0, index = 0, fixed = 0;
    std::map<const JisCell *, size_t> seen;
    while (pos < text.size()) {
        eucjp_char ch;
        const int n = eucjp_next_char(reinterpret_cast<const unsigned char *>(text.data()) + pos, text.size() - pos, &ch);
        ASSERT_GT(n, 0) << "edict at byte " << pos;
        ASSERT_LT(2 * index + 1, mine.size());
        const uint16_t a = unit_at(mine, index), b = unit_at(theirs, index);
        if (a != b) {
            const JisCell *cell = jis_cell(ch.code_set, ch.first, ch.second);
            ASSERT_NE(cell, nullptr) << "character " << index << " at byte " << pos << ": ours U+" << std::hex << a
                                     << ", glibc U+" << b;
            ASSERT_EQ(b, cell->eucjp_ms_value);
            ASSERT_EQ(a, cell->module_value);
            ++fixed;
            ++seen[cell];
        }
        pos += static_cast<size_t>(n);
        ++index;
    }
    EXPECT_EQ(2 * index, mine.size());
    EXPECT_NE(ours.err.find("characters read: " + std::to_string(index) + "\n"), std::string::npos) << ours.err;
    EXPECT_NE(ours.err.find("irreversible conversions (unmapped characters and replacements): 0\n"), std::string::npos) << ours.err;
    std::printf("edict: %zu characters, %zu at JIS cells (%zu of the 7 cells occur)\n", index, fixed, seen.size());

    // Constant memory: the peak for 19 MB against the peak for one byte.
    const std::string tiny = scratch.file("tiny.eucjp", "a");
    long tiny_peak = 0;
    const ProcessResult small = run_measured(scratch, {"-o", scratch.path("tiny.out"), tiny}, tiny_peak);
    ASSERT_EQ(small.exit_status, 0) << small.err;
    const long growth_kib = edict_peak - tiny_peak;
    std::printf("edict: peak resident set %ld KiB, %ld KiB above a one-byte input\n", edict_peak, growth_kib);
    ASSERT_GT(edict_peak, 0);
    EXPECT_LT(growth_kib, 8 * 1024) << "the input is " << st.st_size / 1024 << " KiB";

    // On every CPU: the same bytes and report, in memory bounded by the
    // workers' buffers.
    long parallel_peak = 0;
    const std::string parallel_path = scratch.path("parallel.utf16le");
    const ProcessResult parallel =
        run_measured(scratch, {"--stats", "-j", "0", "-o", parallel_path, kEdict}, parallel_peak);
    ASSERT_EQ(parallel.exit_status, 0) << parallel.err;
    EXPECT_EQ(parallel.err, ours.err);
    EXPECT_TRUE(read_file(parallel_path) == mine);
    std::printf("edict on every CPU: peak resident set %ld KiB\n", parallel_peak);
#if !defined(__SANITIZE_THREAD__)
    // (ThreadSanitizer's shadow of what each thread touches is counted too,
    // and so is valgrind's own memory for each thread when it traces us.)
    const char *preload = std::getenv("LD_PRELOAD");
    if (preload == nullptr || std::strstr(preload, "vgpreload") == nullptr) EXPECT_LT(parallel_peak, 64 * 1024);
#endif
}

}  // namespace
