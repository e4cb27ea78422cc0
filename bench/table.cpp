// The machine's description, the reading of wuk_bench's tab-separated lines,
// and the merged report.
#include "bench/table.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>

#include "bench/row_kinds.h"
#include "module/ordinary_kernels.h"

// CPU model, core count, kernel and date.
namespace {

// Takes the first "model name" line, since the file repeats it per processor: "model name\t: X 1"
// gives "X 1". A file that cannot be opened ends the loop at once and gives "unknown", as does one
// without such a line.
std::string cpu_model() {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("model name", 0) != 0) continue;
        const size_t colon = line.find(':');
        if (colon == std::string::npos) break;
        const size_t start = line.find_first_not_of(" \t", colon + 1);
        return start == std::string::npos ? std::string("unknown") : line.substr(start);
    }
    return "unknown";
}

}  // namespace

MachineInfo read_machine_info() {
    MachineInfo info;
    info.cpu = cpu_model();
    info.cores = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
    utsname u;
    // When uname fails, kernel stays empty and the report prints nothing in its place.
    if (uname(&u) == 0) info.kernel = std::string(u.sysname) + " " + u.release;
    char date[64];
    const std::time_t now = std::time(nullptr);
    std::tm utc;
    gmtime_r(&now, &utc);
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M UTC", &utc);
    info.date = date;
    return info;
}

// Reading wuk_bench's tab-separated lines.
namespace {

// Keeps empty fields, so n tabs give n + 1 fields: "a\t\tb" is "a", "", "b". The result has at
// least one field even for an empty line, which lets add_line read f[0] unchecked.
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

// The first field and the exact field count together choose the record. Fields are positional: the
// braces fill the struct's members in their declared order, so reordering members in table.h means
// changing the indexes here too.
bool add_line(const std::vector<std::string> &f, Results &results) {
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

// Appends, so that several files merge into one Results. Lines before a bad one stay in results
// when it returns false.
bool read_results(const std::string &path, Results &results, std::string &error) {
    std::ifstream in(path);
    if (!in) {
        error = path + ": cannot read";
        return false;
    }
    std::string line;
    // The count goes up for blank lines too, so the number in an error message is the line's place
    // in the file.
    for (int number = 1; std::getline(in, line); ++number) {
        if (line.empty()) continue;
        if (!add_line(split_tabs(line), results)) {
            error = path + ":" + std::to_string(number) + ": not a wuk_bench line";
            return false;
        }
    }
    return true;
}

// The merged report. Every ratio is against the module's native one-call
// row of the same group: the row the optimisation work is judged by.
namespace {

// These strings are compared with the build, group and kind fields of the files. A name that
// differs there finds no row and shows as n/a instead of failing.
constexpr const char *kNative = "x86_64";
constexpr const char *kI386 = "i386";
constexpr const char *kModule = "module";
constexpr const char *kOpenClose = "open+close";
constexpr const char *kMainCorpus = "edict";
constexpr int kInCache = 16384;  // chars_per_call of the in-cache rows
// The corpora that the i386 and baseline comparisons in goals() go through, in the order they are
// printed.
constexpr const char *kCleanCorpora[] = {"edict", "kanji-kana", "ascii"};

// printf into a string. The text is cut at 511 bytes, and signs such as × and ≥ take more than one
// of them; corpora() therefore appends the free-length description outside the call.
std::string format(const char *f, ...) {
    char buffer[512];
    va_list args;
    va_start(args, f);
    std::vsnprintf(buffer, sizeof buffer, f, args);
    va_end(args);
    return buffer;
}

// All four keys must match, and the first match wins, so a later duplicate does not change a
// ratio. The pointer leads into r.rows and holds only while that vector is unchanged; nullptr
// means the row was not measured.
const ResultRow *find_row(const Results &r, const std::string &build, const std::string &group,
                          const std::string &kind, int chars_per_call) {
    for (const ResultRow &row : r.rows)
        if (row.build == build && row.group == group && row.kind == kind && row.chars_per_call == chars_per_call)
            return &row;
    return nullptr;
}

// Pairs are stored with -1 characters per call and one-call rows with 0, so the key depends on the
// group.
const ResultRow *reference(const Results &r, const std::string &group) {
    return find_row(r, kNative, group, kModule, group == kOpenClose ? -1 : 0);
}

// A missing key gives an empty string, which leaves a gap in the builds section rather than an
// error.
std::string meta(const Results &r, const std::string &build, const std::string &key) {
    for (const MetaEntry &m : r.meta)
        if (m.build == build && m.key == key) return m.value;
    return "";
}

// Builds in order of their first meta line, which follows the order the files were read in.
// corpora() relies on the first one.
std::vector<std::string> builds_of(const Results &r) {
    std::vector<std::string> builds;
    for (const MetaEntry &m : r.meta)
        if (std::find(builds.begin(), builds.end(), m.build) == builds.end()) builds.push_back(m.build);
    return builds;
}

// "glibc:EUC-JP-MS" -> "glibc iconv EUC-JP-MS".
std::string peer_name(const std::string &kind) {
    // Splits at the first colon. A kind without one, such as "module", is returned as it is, and a
    // family other than icu or glibc keeps its own name.
    const size_t colon = kind.find(':');
    if (colon == std::string::npos) return kind;
    const std::string family = kind.substr(0, colon);
    return (family == "icu" ? "ICU ucnv" : family == "glibc" ? "glibc iconv" : family) + " " + kind.substr(colon + 1);
}

// About three significant digits below 1000: 4.256 prints as 4.26, 45.67 as 45.7 and 1234.6 as
// 1235. The format is chosen before rounding, so 9.999 prints as 10.00.
std::string ns(double v) { return format(v < 10 ? "%.2f" : v < 1000 ? "%.1f" : "%.0f", v); }

// A over B, or n/a when either row is missing.
std::string ratio(const ResultRow *a, const ResultRow *b, bool per_call = false) {
    // Both values are times, so the order of the arguments sets the meaning. With the peer first
    // the result is the module's speed-up: a peer at 7.0 ns/char against a module at 2.0 gives
    // 3.50×. With the module first it is its relative cost, where lower is better.
    if (a == nullptr || b == nullptr) return "n/a";
    const double x = per_call ? a->ns_per_call() : a->ns_per_unit();
    const double y = per_call ? b->ns_per_call() : b->ns_per_unit();
    return format("%.2f×", x / y);
}

std::string per_char(const ResultRow *row) { return row ? ns(row->ns_per_unit()) + " ns/char" : "n/a"; }
std::string per_call(const ResultRow *row) { return row ? ns(row->ns_per_call()) + " ns/call" : "n/a"; }

// ---- Goals ----------------------------------------------------------------

std::string goals(const Results &r) {
    std::string s = "## Goals, as measured\n\n| Goal | Measured |\n| --- | --- |\n";
    // Binds r, so that the lookups below name just build, group, kind and characters per call.
    // Those may return nullptr, which ratio, per_char and per_call turn into n/a.
    auto row = [&](const char *build, const std::string &group, const std::string &kind, int cpc) {
        return find_row(r, build, group, kind, cpc);
    };
    const ResultRow *module = row(kNative, kMainCorpus, kModule, 0);

    struct PeerGoal {
        const char *peer;
        const char *goal;
    };
    // The peer goes first in ratio, as these are throughput goals. The last peer has an empty goal
    // text because it is listed for comparison only.
    for (const PeerGoal &g : {PeerGoal{"icu:ibm-33722", " (goal ≥ 3.5×)"}, PeerGoal{"glibc:EUC-JP-MS", " (goal ≥ 6×)"},
                              PeerGoal{"glibc:EUC-JP", ""}}) {
        const ResultRow *p = row(kNative, kMainCorpus, g.peer, 0);
        s += format("| Native module throughput vs %s, edict, one call%s | **%s** (module %s, peer %s) |\n",
                    peer_name(g.peer).c_str(), g.goal, ratio(p, module).c_str(), per_char(module).c_str(),
                    per_char(p).c_str());
    }
    const ResultRow *kanji = row(kNative, "kanji-kana", kModule, 0);
    const ResultRow *kanji_icu = row(kNative, "kanji-kana", "icu:ibm-33722", 0);
    s += format("| Native module throughput vs ICU ucnv ibm-33722, kanji-kana, one call (goal ≥ 5×) | **%s** (module %s, peer %s) |\n",
                ratio(kanji_icu, kanji).c_str(), per_char(kanji).c_str(), per_char(kanji_icu).c_str());
    // Here the module goes first: the floor is the time to approach, so the goal is an upper
    // limit. The 0 pass looks up the one-call rows, the other the in-cache rows.
    for (int cpc : {0, kInCache}) {
        const ResultRow *ascii = row(kNative, "ascii", kModule, cpc);
        const ResultRow *narrow = row(kNative, "ascii", "floor:narrow", cpc);
        s += format("| Module vs the AVX2 narrowing floor, ascii, %s, x86_64 (goal ≤ 1.5×) | **%s** (module %s, floor %s) |\n",
                    cpc == 0 ? "one call, out of cache" : "in cache, 16 K chars/call", ratio(ascii, narrow).c_str(),
                    per_char(ascii).c_str(), per_char(narrow).c_str());
    }
    // Both sides use the in-cache row, so neither is compared with an out-of-cache time.
    const ResultRow *cached = row(kNative, kMainCorpus, kModule, kInCache);
    const ResultRow *cached_icu = row(kNative, kMainCorpus, "icu:ibm-33722", kInCache);
    s += format("| In cache, edict, 16 K chars/call from one buffer, vs ICU doing the same (goal ≥ 4×) | **%s** (module %s, ICU %s) |\n",
                ratio(cached_icu, cached).c_str(), per_char(cached).c_str(), per_char(cached_icu).c_str());
    // Both rows come from the i386 build, so the ratio compares converters and not the two builds.
    const ResultRow *module32 = row(kI386, kMainCorpus, kModule, 0);
    const ResultRow *glibc_ms32 = row(kI386, kMainCorpus, "glibc:EUC-JP-MS", 0);
    s += format("| i386 product throughput vs glibc iconv EUC-JP-MS (i386), edict, one call (goal ≥ 4×) | **%s** (module %s, peer %s) |\n",
                ratio(glibc_ms32, module32).c_str(), per_char(module32).c_str(), per_char(glibc_ms32).c_str());
    for (const char *build : {kNative, kI386}) {
        std::string line;
        // A kernel without a row in this build is left out of the list instead of shown as n/a.
        // The comma is added before an entry, so a skipped one leaves no stray separator.
        for (const wuk::NamedKernel &kernel : wuk::kOrdinaryKernels) {
            const ResultRow *k = row(build, kMainCorpus, kernel_kind(kernel.name), 0);
            if (k == nullptr) continue;
            if (!line.empty()) line += ", ";
            line += std::string(kernel.name) + " " + per_char(k);
        }
        s += format("| Kernels through the loop, edict, one call, %s | **%s** |\n", build, line.c_str());
    }

    // i386 time over native time for the same corpus: 3.0 against 2.5 ns/char gives 1.20×, just at
    // the goal.
    std::string i386_vs_native;
    for (const char *corpus : kCleanCorpora) {
        if (!i386_vs_native.empty()) i386_vs_native += ", ";
        i386_vs_native += std::string(corpus) + " " + ratio(row(kI386, corpus, kModule, 0), row(kNative, corpus, kModule, 0));
    }
    s += "| i386 product vs native, time per char, one call (goal ≤ 1.2×) | **" + i386_vs_native + "** |\n";

    // Compared within one build each time, module time over baseline time, so below 1× the module
    // is faster.
    for (const char *build : {kNative, kI386}) {
        std::string line;
        for (const char *corpus : kCleanCorpora) {
            if (!line.empty()) line += ", ";
            line += std::string(corpus) + " " + ratio(row(build, corpus, kModule, 0), row(build, corpus, "baseline", 0));
        }
        s += format("| Module vs baseline loop, time per char, %s | **%s** |\n", build, line.c_str());
    }

    // The true passed to ratio below selects ns_per_call. With one character per call the calls
    // equal the units, so it is also the time per character.
    const ResultRow *one = row(kNative, kMainCorpus, kModule, 1);
    const ResultRow *icu_one = row(kNative, kMainCorpus, "icu:ibm-33722", 1);
    const ResultRow *glibc_one = row(kNative, kMainCorpus, "glibc:EUC-JP", 1);
    s += format("| One-char call cost vs ICU ucnv_toUnicode on one char, edict, x86_64 (goal ≤ 0.33×) | **%s** (module %s, ICU %s) |\n",
                ratio(one, icu_one, true).c_str(), per_call(one).c_str(), per_call(icu_one).c_str());
    // calls() rounds up, so a corpus of 33 units counts as 3 calls of 16. Both rows cover the same
    // corpus and so divide by the same count.
    const ResultRow *sixteen = row(kNative, kMainCorpus, kModule, 16);
    const ResultRow *sixteen_scalar = row(kNative, kMainCorpus, kernel_kind("scalar"), 16);
    s += format("| 16-char call cost vs the scalar loop (the fast run before the kernels), edict, x86_64 (goal ≤ 1×) | **%s** (module %s, scalar %s) |\n",
                ratio(sixteen, sixteen_scalar, true).c_str(), per_call(sixteen).c_str(), per_call(sixteen_scalar).c_str());
    s += format("| One-char call cost vs glibc iconv on one char, edict, x86_64 | **%s** (glibc %s) |\n",
                ratio(one, glibc_one, true).c_str(), per_call(glibc_one).c_str());
    const ResultRow *one32 = row(kI386, kMainCorpus, kModule, 1);
    const ResultRow *glibc32 = row(kI386, kMainCorpus, "glibc:EUC-JP", 1);
    s += format("| One-char call cost vs glibc iconv on one char, edict, i386 | **%s** (module %s, glibc %s) |\n",
                ratio(one32, glibc32, true).c_str(), per_call(one32).c_str(), per_call(glibc32).c_str());

    // The reverse direction has groups of its own, named after the corpus plus this suffix; the
    // text must match the group field exactly.
    for (const char *corpus : {"edict", "kanji-kana"}) {
        const std::string group = std::string(corpus) + ", from UTF-16LE";
        for (const char *build : {kNative, kI386}) {
            const ResultRow *back = row(build, group, kModule, 0);
            // Without a module row the whole line is dropped, unlike the goals above, which print
            // n/a. A missing peer still shows as n/a.
            if (back == nullptr) continue;
            const ResultRow *icu = row(build, group, "icu:ibm-33722", 0);
            const ResultRow *glibc = row(build, group, "glibc:EUC-JP-MS", 0);
            s += format("| Way back: UTF-16LE_TO_eucJP throughput vs ICU ucnv ibm-33722 / glibc iconv EUC-JP-MS, %s, one call, %s | **%s / %s** (module %s, ICU %s, glibc %s) |\n",
                        corpus, build, ratio(icu, back).c_str(), ratio(glibc, back).c_str(), per_char(back).c_str(),
                        per_char(icu).c_str(), per_char(glibc).c_str());
        }
    }

    // For these rows a unit is one open+close pair and calls() returns the units, so ns_per_call
    // is the time of one pair.
    const ResultRow *open = row(kNative, kOpenClose, kModule, -1);
    s += format("| Open+close vs iconv_open+iconv_close / ucnv_open+ucnv_close, x86_64 | **%s / %s** (module %s, glibc %s, ICU %s) |\n",
                ratio(open, row(kNative, kOpenClose, "glibc:EUC-JP", -1), true).c_str(),
                ratio(open, row(kNative, kOpenClose, "icu:ibm-33722", -1), true).c_str(), per_call(open).c_str(),
                per_call(row(kNative, kOpenClose, "glibc:EUC-JP", -1)).c_str(),
                per_call(row(kNative, kOpenClose, "icu:ibm-33722", -1)).c_str());
    // The lines above divide in both directions, so the reader needs this key to tell which side
    // of 1× is the better one.
    s += "\nThroughput ratios above 1× mean the module is faster; time and call-cost ratios below 1× mean it is.\n\n";
    return s;
}

// ---- The table --------------------------------------------------------------

std::vector<const ResultRow *> ordered_rows(const Results &r) {
    // Groups in order of first appearance; a group's index here is its rank in the sort, so the
    // order of the input files decides the order of the table.
    std::vector<std::string> groups;
    for (const ResultRow &row : r.rows)
        if (std::find(groups.begin(), groups.end(), row.group) == groups.end()) groups.push_back(row.group);
    auto group_index = [&](const ResultRow *row) { return std::find(groups.begin(), groups.end(), row->group) - groups.begin(); };
    // Native comes first, and any other build name shares rank 1.
    auto build_index = [](const ResultRow *row) { return row->build == kNative ? 0 : 1; };

    std::vector<const ResultRow *> rows;
    for (const ResultRow &row : r.rows) rows.push_back(&row);
    // Within a group, order ranks before build, which puts the same row of both builds next to
    // each other, native first. The sort is stable, so rows equal in all three keep their input
    // order.
    std::stable_sort(rows.begin(), rows.end(), [&](const ResultRow *a, const ResultRow *b) {
        if (group_index(a) != group_index(b)) return group_index(a) < group_index(b);
        if (a->order != b->order) return a->order < b->order;
        return build_index(a) < build_index(b);
    });
    return rows;
}

std::string table(const Results &r) {
    std::string s =
        "## All rows\n\n"
        "| Corpus / behaviour | Row | Build | ns/char | best ns/char | ns/call | MB/s | × module |\n"
        "| --- | --- | --- | ---: | ---: | ---: | ---: | ---: |\n";
    std::string last_group;
    for (const ResultRow *row : ordered_rows(r)) {
        // Characters per call are negative only for open+close rows. A time per character or MB/s
        // has no meaning there, so those cells get a dash.
        const bool pairs = row->chars_per_call < 0;
        const ResultRow *ref = reference(r, row->group);
        // The group name is printed on the first row of its run only. This works because
        // ordered_rows keeps a group's rows together; last_group must be updated after the
        // comparison.
        const std::string group = row->group == last_group ? "" : row->group;
        last_group = row->group;
        const std::string per_char_cell = pairs ? "—" : ns(row->ns_per_unit());
        const std::string best_cell = pairs ? "—" : ns(row->best_ns_per_unit());
        // One-call rows leave this cell blank, as it would only repeat the time of the whole
        // corpus.
        const std::string per_call_cell = row->chars_per_call != 0 ? ns(row->ns_per_call()) : "";
        // Four process-code bytes per unit. Bytes per nanosecond times 1000 are MB/s: 1,000,000
        // units in 2,000,000 ns give 2 bytes/ns, or 2000 MB/s.
        const std::string mbs = pairs ? "—" : format("%.0f", 4.0 * static_cast<double>(row->units) / row->median_ns * 1e3);
        // The reference is the native row even for i386 rows, so the native module row itself
        // reads 1.00. Pairs work too, since their time per unit is the time per pair.
        const std::string rel = ref ? format("%.2f", row->ns_per_unit() / ref->ns_per_unit()) : "—";
        s += format("| %s | %s | %s | %s | %s | %s | %s | %s |\n", group.c_str(), row->label.c_str(), row->build.c_str(),
                    per_char_cell.c_str(), best_cell.c_str(), per_call_cell.c_str(), mbs.c_str(), rel.c_str());
    }
    return s + "\n";
}

// ---- Corpora and builds -------------------------------------------------------

std::string corpora(const Results &r) {
    std::string s =
        "## Corpora\n\n"
        "| Corpus | Characters | EUC-JP bytes (peers' input) | Process-code bytes (module's input) | Unmapped | Illegal | What |\n"
        "| --- | ---: | ---: | ---: | ---: | ---: | --- |\n";
    const std::vector<std::string> builds = builds_of(r);
    for (const CorpusInfo &c : r.corpora) {
        // Each build brings its own corpus lines, so only the first build's are listed. With no
        // meta lines the first build is unknown and all are shown.
        if (!builds.empty() && c.build != builds.front()) continue;
        s += format("| %s | %zu | %zu | %zu | %zu | %zu | ", c.name.c_str(), c.chars, c.euc_bytes, 4 * c.chars,
                    c.unmapped, c.illegal) +
             c.description + " |\n";
    }
    // Times of two builds can be compared only if both ran the same text, so a differing character
    // count for one corpus name is put in the report. Other differences, such as byte counts, are
    // not checked.
    for (const CorpusInfo &c : r.corpora)
        for (const CorpusInfo &d : r.corpora)
            if (c.name == d.name && c.build != d.build && c.chars != d.chars)
                s += "\n**Warning:** corpus " + c.name + " differs between " + c.build + " and " + d.build + ".\n";
    return s + "\n";
}

std::string builds(const Results &r) {
    std::string s = "## Builds\n\n";
    for (const std::string &b : builds_of(r)) {
        s += "- **" + b + "**: module " + meta(r, b, "module") + "; gcc " + meta(r, b, "compiler") + "; glibc " +
             meta(r, b, "glibc") + "; ICU " + meta(r, b, "icu") + "; " + meta(r, b, "runs") + " (" +
             meta(r, b, "mode") + " mode); source " + meta(r, b, "source") + "\n";
        // Meta keys starting with "check " become sub-items with those 6 characters removed:
        // "check abc" is listed as "abc". rfind with position 0 tests the prefix only.
        for (const MetaEntry &m : r.meta)
            if (m.build == b && m.key.rfind("check ", 0) == 0)
                s += "  - " + m.key.substr(6) + ": " + m.value + "\n";
    }
    return s;
}

}  // namespace

// Expects the rows of all builds already merged, since goals() and table() look across them. The
// parts are only joined here; a missing row changes cells and lines but does not stop the report.
std::string render_report(const Results &results, const MachineInfo &machine, const std::string &note) {
    std::string s = "# Benchmark results\n\n";
    s += format("Machine: %s, %d cores online, %s. Measured %s.", machine.cpu.c_str(), machine.cores,
                machine.kernel.c_str(), machine.date.c_str());
    // The note goes on the machine's line as it is, so Markdown in it takes effect.
    if (!note.empty()) s += " " + note;
    s += "\n\n";
    s += "Rerun: `tools/bench.sh` (builds the native and i386 presets, runs both benchmark binaries one after the "
         "other, replaces this section).\n\n";
    s += "How to read: **ns/char** = median time of one run over the whole corpus ÷ its characters (the same count "
         "for every row of a corpus); **best** is the fastest run, to show the spread. **MB/s** = process-code bytes (4 per character, the module's input) ÷ median "
         "time, for every row, so the peers, which read 1-3 EUC-JP bytes per character, are scored on the same "
         "characters. **ns/call** = median time ÷ calls, for the rows that convert a few characters per call and "
         "for open+close pairs. **× module** = ns/char ÷ that of the module's native one-call row of the same "
         "corpus and behaviour (below 1: faster than it). UTF-16 output, no BOM, everywhere.\n\n";
    s += goals(results);
    s += table(results);
    s += corpora(results);
    s += builds(results);
    return s;
}
