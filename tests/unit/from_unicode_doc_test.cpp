// The manual page's two tables of conversion from Unicode, held to the
// data: the characters that several cells decode to, each with the cell
// written and the others, and the characters EUC-JP-MS writes otherwise.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "from_unicode/ucs2_to_euc.h"
#include "tests/support/cell_preference.h"
#include "tests/support/eucjp_ms_from_unicode.h"

namespace {

// A file that cannot be opened reads as an empty string. table_after then finds no heading and
// returns no rows, so the tests report the expected characters as not listed.
std::string read_file(const char *path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// roff text as it reads: "\-" is "-".
std::string unescaped(std::string s) {
    // After the erase, at points to the "-" itself, so the search goes on from the character
    // behind it.
    for (size_t at = s.find("\\-"); at != std::string::npos; at = s.find("\\-", at + 1)) s.erase(at, 1);
    return s;
}

std::vector<std::string> split(const std::string &s, char separator) {
    std::vector<std::string> fields;
    std::stringstream in(s);
    for (std::string f; std::getline(in, f, separator);) {
        const size_t begin = f.find_first_not_of(' ');
        // A field of blanks alone becomes empty, since substr would throw when given npos. Only
        // leading blanks are stripped; trailing ones stay and count in the comparisons.
        fields.push_back(begin == std::string::npos ? "" : f.substr(begin));
    }
    return fields;
}

// The tab-separated rows of the first table after the heading, by the
// code point that begins each row ("U+2116 ...").
std::map<unsigned, std::vector<std::string>> table_after(const std::string &page, const std::string &heading) {
    std::map<unsigned, std::vector<std::string>> rows;
    // The newline makes the heading match only at the end of its line, so a longer heading that
    // starts the same is passed over.
    const size_t at = page.find(heading + "\n");
    if (at == std::string::npos) return rows;
    const size_t begin = page.find(".TS\n", at);
    // If no .TS was found, begin is npos and this search fails too, so both can be checked
    // together below.
    const size_t end = page.find(".TE\n", begin);
    if (begin == std::string::npos || end == std::string::npos) return rows;
    std::stringstream lines(page.substr(begin, end - begin));
    for (std::string line; std::getline(lines, line);) {
        // Layout and title lines of the table do not begin with a code point and are skipped.
        if (line.rfind("U+", 0) != 0) continue;
        std::vector<std::string> fields = split(unescaped(line), '\t');
        // Skips the "U+" and reads hex digits up to the first other character: "U+2116" gives
        // 0x2116.
        const unsigned u = static_cast<unsigned>(std::strtoul(fields[0].c_str() + 2, nullptr, 16));
        EXPECT_EQ(rows.count(u), 0u) << "listed twice: " << line;
        rows[u] = fields;
    }
    return rows;
}

std::string code_point(unsigned u) {
    char text[12];
    std::snprintf(text, sizeof text, "U+%04X", u);
    return text;
}

TEST(FromUnicodeDoc, EveryCharacterOfSeveralCellsWithTheCellWritten) {
    const auto listed = table_after(read_file(WUK_CHARSETS_MAN_PAGE), ".SS Characters of several cells");
    const CellsOfValues c = cells_of_values();
    size_t several = 0;
    // Walking all the 16-bit values checks both directions: a character with several cells must be
    // listed, and one with fewer than two must not be.
    for (unsigned u = 0; u <= 0xFFFF; ++u) {
        const auto &cells = c.cells[u];
        if (cells.size() < 2) {
            EXPECT_EQ(listed.count(u), 0u) << code_point(u) << " is listed but has " << cells.size() << " cell(s)";
            continue;
        }
        ++several;
        const auto row = listed.find(u);
        if (row == listed.end()) {
            ADD_FAILURE() << code_point(u) << " has " << cells.size() << " cells and is not listed";
            continue;
        }
        // Stops here unless the row has three fields, because the lines below index fields 1 and
        // 2.
        ASSERT_EQ(row->second.size(), 3u) << code_point(u);
        EXPECT_EQ(row->second[1], shown_cell(ucs2_to_euc_code(static_cast<uint16_t>(u)))) << code_point(u);
        std::string others;
        // The first cell is left out, as the one the second column should show. With cells A, B
        // and C the third column must read "B, C".
        for (size_t i = 1; i < cells.size(); ++i) others += (i > 1 ? ", " : "") + shown_cell(cells[i]);
        EXPECT_EQ(row->second[2], others) << code_point(u);
    }
    // Without this, empty cell data and an empty table would agree and pass.
    EXPECT_GT(several, 0u);
}

TEST(FromUnicodeDoc, DifferencesFromEucJpMsAsTheTestExpectsThem) {
    // The page is searched as raw roff, so the heading keeps its "\-" escapes; only the rows are
    // unescaped.
    const auto listed = table_after(read_file(WUK_CHARSETS_MAN_PAGE), ".SS Differences from EUC\\-JP\\-MS");
    const std::vector<FromUnicodeDifference> expected = eucjp_ms_from_unicode_differences();
    // The loop below finds expected characters that the page lacks; the equal sizes catch rows
    // that the page has beyond them.
    EXPECT_EQ(listed.size(), expected.size());
    for (const FromUnicodeDifference &d : expected) {
        const auto row = listed.find(d.u);
        if (row == listed.end()) {
            ADD_FAILURE() << code_point(d.u) << " is not listed";
            continue;
        }
        ASSERT_EQ(row->second.size(), 3u) << code_point(d.u);
        EXPECT_EQ(row->second[1], d.ours.empty() ? "none" : d.ours) << code_point(d.u);
        EXPECT_EQ(row->second[2], d.eucjp_ms) << code_point(d.u);
    }
}

}  // namespace
