// Reading wuk_bench's tab-separated lines.
#include "result_rows.h"

#include <cstdlib>
#include <fstream>

namespace {

// Turns a results file into typed records: each line is split at its tabs, and its first field and
// field count decide which list of Results it joins. Empty fields are kept, so a tab at the end of
// a line yields a last empty field, and a line without tabs yields one field, which makes f[0]
// valid for add_line. The number parsers return 0 for text that is not a number, so only the tag
// and the count can reject a line.
std::vector<std::string> split_tabs(const std::string &line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) return fields;
        start = tab + 1;
    }
}

size_t to_size(const std::string &s) { return static_cast<size_t>(std::strtoull(s.c_str(), nullptr, 10)); }
int to_int(const std::string &s) { return std::atoi(s.c_str()); }
double to_double(const std::string &s) { return std::strtod(s.c_str(), nullptr); }

bool add_line(const std::vector<std::string> &f, Results &results) {
    // The tag plus the ten values write_row prints; a column added there must be added here too.
    if (f[0] == "row" && f.size() == 11) {
        results.rows.push_back({f[1], f[2], to_int(f[3]), f[4], to_int(f[5]), to_size(f[6]), to_double(f[7]),
                                to_double(f[8]), to_int(f[9]), f[10]});
        return true;
    }
    if (f[0] == "corpus" && f.size() == 8) {
        results.corpora.push_back({f[1], f[2], to_size(f[3]), to_size(f[4]), to_size(f[5]), to_size(f[6]), f[7]});
        return true;
    }
    if (f[0] == "meta" && f.size() == 4) {
        results.meta.push_back({f[1], f[2], f[3]});
        return true;
    }
    return false;
}

}  // namespace

// Records are appended, so several files can be read into one Results. On failure, the lines
// before the bad one stay in it.
bool read_results(const std::string &path, Results &results, std::string &error) {
    std::ifstream in(path);
    if (!in) {
        error = path + ": cannot read";
        return false;
    }
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (line.empty()) continue;
        if (!add_line(split_tabs(line), results)) {
            error = path + ":" + std::to_string(number) + ": not a wuk_bench line";
            return false;
        }
    }
    return true;
}
