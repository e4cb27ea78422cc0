// Rows of the module through its _icv_iconv entry point, and the baseline
// loop's row.
#include "module_rows.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "wuk_iconv.h"
#include "code_set_tables.h"

// Rows of the module through its _icv_iconv entry point.
namespace {

// Converts in[0..size) through cd, chunk bytes per call (0: one call), all
// calls sharing the rest of out. Returns the bytes written; any failure ends
// the benchmark, since its times would mean nothing.
size_t convert(const icv_module &m, icv_state *cd, const uint8_t *in, size_t size, std::vector<uint8_t> &out,
               size_t chunk) {
    char *inp = const_cast<char *>(reinterpret_cast<const char *>(in));
    char *outp = reinterpret_cast<char *>(out.data());
    size_t outleft = out.size();
    size_t left = size;
    while (left > 0) {
        const size_t n = chunk == 0 || chunk > left ? left : chunk;
        size_t inleft = n;
        if (m.iconv(cd, &inp, &inleft, &outp, &outleft) == static_cast<size_t>(-1) || inleft != 0) {
            std::fprintf(stderr, "wuk_bench: _icv_iconv stopped %zu bytes before the end: %s\n", left - n + inleft,
                         std::strerror(errno));
            std::exit(1);
        }
        left -= n;
    }
    return out.size() - outleft;
}

icv_state *open_or_exit(const icv_module &m, int flags) {
    icv_state *cd = m.open_attr(flags, nullptr);
    if (cd == ICV_OPEN_FAILED) {
        std::fprintf(stderr, "wuk_bench: _icv_open_attr(0x%X) failed: %s\n", flags, std::strerror(errno));
        std::exit(1);
    }
    return cd;
}

// A descriptor that lives as long as the row that converts through it.
std::shared_ptr<icv_state> descriptor(const icv_module &m, int flags) {
    return std::shared_ptr<icv_state>(open_or_exit(m, flags), [&m](icv_state *cd) { m.close(cd); });
}

BenchRow conversion_row(const icv_module &m, CorpusScratch &s, const RowKey &key, int flags) {
    std::shared_ptr<icv_state> cd = descriptor(m, flags);
    const size_t chunk = static_cast<size_t>(key.chars_per_call) * 4;
    return {key, s.corpus.chars(), [&m, &s, cd, chunk] {
                convert(m, cd.get(), s.corpus.code_bytes(), s.corpus.code_size(), s.out, chunk);
            }};
}

struct CallSize {
    int chars;  // 0: one call
    int order;
    const char *label;
};

constexpr CallSize kCallSizes[] = {
    {0, 0, "module _icv_iconv, one call"},
    {256, 1, "module _icv_iconv, 256 chars/call (1024 B in)"},
    {16, 2, "module _icv_iconv, 16 chars/call (64 B in)"},
    {1, 3, "module _icv_iconv, 1 char/call (4 B in)"},
};

}  // namespace

void add_module_rows(const icv_module &m, CorpusScratch &s, std::vector<BenchRow> &rows) {
    for (const CallSize &size : kCallSizes)
        rows.push_back(conversion_row(m, s, {s.corpus.name, size.order, "module", size.chars, size.label}, 0));
}

void add_module_fault_rows(const icv_module &m, CorpusScratch &s, std::vector<BenchRow> &rows) {
    for (const FaultBehaviour &b : kFaultBehaviours)
        rows.push_back(conversion_row(m, s, {fault_group(b), 0, "module", 0, "module _icv_iconv, one call"}, b.flags));
}

void add_module_open_close_row(const icv_module &m, int pairs, std::vector<BenchRow> &rows) {
    rows.push_back({{"open+close", 0, "module", -1, "module _icv_open_attr + _icv_close"},
                    static_cast<size_t>(pairs), [&m, pairs] {
                        for (int i = 0; i < pairs; ++i) m.close(open_or_exit(m, 0));
                    }});
}

std::vector<uint8_t> module_output(const icv_module &m, const Corpus &c) {
    std::vector<uint8_t> out(4 * c.chars() + 64);
    std::shared_ptr<icv_state> cd = descriptor(m, 0);
    out.resize(convert(m, cd.get(), c.code_bytes(), c.code_size(), out, 0));
    return out;
}

// The baseline loop: the code-set tag picks the table, the 7-bit fields
// give the cell.
void baseline_convert(const uint32_t *in, size_t n, uint16_t *out) {
    for (size_t i = 0; i < n; ++i) {
        const uint32_t v = in[i];
        const uint32_t cell = (v & 0x7F) - 0x21;
        const uint32_t kanji = ((v >> 7 & 0x7F) - 0x21) * 94 + cell;
        uint16_t u;
        switch (v >> 28 & 3) {
        case 0: u = static_cast<uint16_t>(v & 0x7F); break;  // ASCII passes through
        case 1: u = _wuk_tbl_jisx0201kana_to_ucs2[cell]; break;
        case 2: u = _wuk_tbl_jisx0212_to_ucs2[kanji]; break;
        default: u = _wuk_tbl_jisx0208_to_ucs2[kanji]; break;
        }
        out[i] = u;
    }
}

// The baseline loop's row.
void add_baseline_row(CorpusScratch &s, std::vector<BenchRow> &rows) {
    rows.push_back({{s.corpus.name, 4, "baseline", 0, "baseline: 1 lookup + 2-byte store per char"}, s.corpus.chars(),
                    [&s] {
                        baseline_convert(s.corpus.code.data(), s.corpus.chars(),
                                         reinterpret_cast<uint16_t *>(s.out.data()));
                    }});
}

std::string baseline_check(const Corpus &c, const std::vector<uint8_t> &module_output) {
    std::vector<uint16_t> out(c.chars());
    baseline_convert(c.code.data(), c.chars(), out.data());
    // Little-endian host: the units' bytes are UTF-16LE.
    const size_t bytes = out.size() * sizeof(uint16_t);
    if (module_output.size() == bytes && std::memcmp(module_output.data(), out.data(), bytes) == 0)
        return "module output equals the baseline's";
    return "module output DIFFERS from the baseline's (" + std::to_string(module_output.size()) + " vs " +
           std::to_string(bytes) + " bytes)";
}
