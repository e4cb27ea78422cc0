// The seven cells where the module and glibc's EUC-JP-MS differ: the manual
// page and examples/README.md list each with both values, and those values
// are what icvconv and glibc's iconv(1) write.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/cli/icvconv_paths.h"
#include "tests/support/jis_cells.h"
#include "tests/cli/process_runner.h"

namespace {

// Holds the manual page, the README and two programs to one table of JIS cells. Both tests build a
// cell's EUC-JP bytes here; one then searches the documents for those bytes as printed hex, the
// other feeds them to icvconv and /usr/bin/iconv and compares the UTF-16LE output. Row and cell
// are each offset by A0, so row 1, cell 1 gives A1 A1, with 8F in front for code set 3.
std::string eucjp_bytes(const JisCell &j) {
    std::string s;
    if (j.code_set == 3) s += '\x8F';
    s += static_cast<char>(0xA0 + j.row);
    s += static_cast<char>(0xA0 + j.cell);
    return s;
}

// "A1 C1", as the documents write a cell.
std::string shown(const std::string &bytes) {
    std::string s;
    // Exactly room for a blank, two digits and the closing NUL.
    char hex[4];
    for (unsigned char b : bytes) {
        std::snprintf(hex, sizeof hex, "%s%02X", s.empty() ? "" : " ", b);
        s += hex;
    }
    return s;
}

std::string code_point(uint16_t u) {
    char text[8];
    std::snprintf(text, sizeof text, "U+%04X", u);
    return text;
}

std::string le16(uint16_t u) { return {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)}; }

// The line of `document` that names the cell, or "".
std::string line_of(const std::string &document, const std::string &cell) {
    // Passes over mentions of the cell on lines that give no code point. On the first line rfind
    // returns npos, and adding 1 wraps it to 0, the start of the document.
    for (size_t at = document.find(cell); at != std::string::npos; at = document.find(cell, at + 1)) {
        const size_t begin = document.rfind('\n', at) + 1;
        const size_t end = document.find('\n', at);
        std::string line = document.substr(begin, end - begin);
        if (line.find("U+") != std::string::npos) return line;
    }
    return "";
}

TEST(JisCells, BothDocumentsListEachCellWithBothValues) {
    for (const char *path : {WUK_MAN_PAGE, WUK_EXAMPLES_DIR "/README.md"}) {
        const std::string document = read_file(path);
        for (const JisCell &j : kJisCells) {
            const std::string cell = shown(eucjp_bytes(j));
            const std::string line = line_of(document, cell);
            ASSERT_FALSE(line.empty()) << path << " does not list " << cell;
            EXPECT_NE(line.find(code_point(j.module_value)), std::string::npos) << path << ": " << line;
            EXPECT_NE(line.find(code_point(j.eucjp_ms_value)), std::string::npos) << path << ": " << line;
        }
    }
}

TEST(JisCells, IcvconvAndGlibcWriteTheListedValues) {
    ScratchDir scratch;
    for (const JisCell &j : kJisCells) {
        const std::string input = scratch.file("cell", eucjp_bytes(j));
        const ProcessResult mine = run_process(icvconv_spec(scratch, {input}));
        EXPECT_EQ(mine.exit_status, 0) << mine.err;
        EXPECT_EQ(mine.out, le16(j.module_value)) << shown(eucjp_bytes(j));

        ProcessSpec glibc;
        glibc.argv = {"/usr/bin/iconv", "-f", "EUC-JP-MS", "-t", "UTF-16LE", input};
        glibc.work_dir = scratch.dir;
        const ProcessResult theirs = run_process(glibc);
        // Ends the whole test, not just this cell. The check of icvconv comes first in the loop,
        // so a failure there still counts.
        if (theirs.exit_status != 0) GTEST_SKIP() << "glibc iconv has no EUC-JP-MS here: " << theirs.err;
        EXPECT_EQ(theirs.out, le16(j.eucjp_ms_value)) << shown(eucjp_bytes(j));
    }
}

}  // namespace
