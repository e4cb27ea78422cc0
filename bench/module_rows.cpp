// Rows of the module through its _icv_iconv entry point, and the baseline
// loop's row.
#include "bench/module_rows.h"

#include <immintrin.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "module/iconv_loop.h"
#include "common/cpu_features.h"
#include "module/ordinary_kernels.h"
#include "bench/row_kinds.h"
#include "wuk-iconv/wuk_iconv.h"
#include "module/code_set_tables.h"

// Rows of the module through its _icv_iconv entry point.
namespace {

// Converts in[0..size) through cd, chunk bytes per call (0: one call), all
// calls sharing the rest of out. Returns the bytes written; any failure ends
// the benchmark, since its times would mean nothing. iconv is the module's
// _icv_iconv or the loop with one kernel.
template <typename Iconv>
size_t convert_with(Iconv iconv, icv_state *cd, const uint8_t *in, size_t size, std::vector<uint8_t> &out,
                    size_t chunk) {
    // The entry point takes a non-const input pointer, hence the cast. inp, outp and outleft live
    // outside the loop because each call moves them on, so the next call carries on where the last
    // one stopped.
    char *inp = const_cast<char *>(reinterpret_cast<const char *>(in));
    char *outp = reinterpret_cast<char *>(out.data());
    size_t outleft = out.size();
    size_t left = size;
    while (left > 0) {
        // A chunk of 0, or one larger than what is left, takes all the rest, so the last call may
        // be short: 40 bytes with a chunk of 16 go in as 16, 16 and 8.
        const size_t n = chunk == 0 || chunk > left ? left : chunk;
        size_t inleft = n;
        // A call that reports success but leaves input behind counts as a failure too. left still
        // includes this piece here, so the message adds back what the call left: with left 40, n
        // 16 and inleft 4, it stopped 28 bytes before the end.
        if (iconv(cd, &inp, &inleft, &outp, &outleft) == static_cast<size_t>(-1) || inleft != 0) {
            std::fprintf(stderr, "wuk_bench: _icv_iconv stopped %zu bytes before the end: %s\n", left - n + inleft,
                         std::strerror(errno));
            std::exit(1);
        }
        // The whole piece can be taken off because the test above lets only inleft == 0 through.
        left -= n;
    }
    // outleft runs on across all the calls, so the difference is the total for the whole input.
    return out.size() - outleft;
}

size_t convert(const icv_module &m, icv_state *cd, const uint8_t *in, size_t size, std::vector<uint8_t> &out,
               size_t chunk) {
    return convert_with(m.iconv, cd, in, size, out, chunk);
}

// The conversion loop with kernel k of the fast run.
struct KernelIconv {
    wuk::OrdinaryKernel kernel;
    // Takes its arguments in the order of the module's entry point, so convert_with can drive
    // either one with the same code.
    size_t operator()(icv_state *cd, char **in, size_t *inleft, char **out, size_t *outleft) const {
        return iconv_with_kernel(kernel, cd, in, inleft, out, outleft);
    }
};

// The caller owns the descriptor and must give it back to m.close. Failure ends the process, so
// callers need no test of their own.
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
    // The deleter keeps a reference to m, so the module must outlive every row made from it.
    // Ownership is shared because std::function needs a callable it can copy, and each copy of a
    // row's closure then holds the same descriptor.
    return std::shared_ptr<icv_state>(open_or_exit(m, flags), [&m](icv_state *cd) { m.close(cd); });
}

BenchRow conversion_row(const icv_module &m, CorpusScratch &s, const RowKey &key, int flags) {
    std::shared_ptr<icv_state> cd = descriptor(m, flags);
    // A process-code character is 4 bytes, so 256 characters give a chunk of 1024; 0 stays 0 and
    // means one call.
    const size_t chunk = static_cast<size_t>(key.chars_per_call) * 4;
    // The closure holds cd by value, which keeps the descriptor open between runs, but m and s by
    // reference, so both must outlive the row. Each run writes from the start of s.out again.
    return {key, s.corpus.chars(), [&m, &s, cd, chunk] {
                convert(m, cd.get(), s.corpus.code_bytes(), s.corpus.code_size(), s.out, chunk);
            }};
}

struct CallSize {
    int chars;  // 0: one call
    int order;
    const char *label;
};

// The byte counts in the labels are 4 times chars, written by hand, so change both together.
// Orders 0 to 3 leave 4 for the baseline row of the same group.
constexpr CallSize kCallSizes[] = {
    {0, 0, "module _icv_iconv, one call"},
    {256, 1, "module _icv_iconv, 256 chars/call (1024 B in)"},
    {16, 2, "module _icv_iconv, 16 chars/call (64 B in)"},
    {1, 3, "module _icv_iconv, 1 char/call (4 B in)"},
};

// The descriptor comes from the loaded module, while the loop that uses it is called directly in
// this binary, so both must agree on the layout of icv_state.
BenchRow kernel_row(const icv_module &m, CorpusScratch &s, const RowKey &key, wuk::OrdinaryKernel kernel) {
    std::shared_ptr<icv_state> cd = descriptor(m, 0);
    const size_t chunk = static_cast<size_t>(key.chars_per_call) * 4;
    return {key, s.corpus.chars(), [&s, cd, chunk, kernel] {
                convert_with(KernelIconv{kernel}, cd.get(), s.corpus.code_bytes(), s.corpus.code_size(), s.out, chunk);
            }};
}

// The narrowing floor: 16 values a step, packed to 16 bits, no test at all.
[[gnu::target("avx2")]] void narrow_avx2(const uint32_t *in, size_t n, uint16_t *out) {
    size_t i = 0;
    // i never passes n, so the unsigned n - i cannot wrap. With n = 20 this loop takes one step
    // and the scalar loop below does the last 4; with n under 16 it takes none.
    for (; n - i >= 16; i += 16) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + i + 8));
        // The pack works within 128-bit lanes and gives a0-3, b0-3, a4-7, b4-7 in quarters. 0xD8
        // picks quarters 0, 2, 1, 3, which puts all of a before all of b again.
        const __m256i units = _mm256_permute4x64_epi64(_mm256_packus_epi32(a, b), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i), units);
    }
    // The tail keeps the low 16 bits, while the vector step clamps values over 0xFFFF, so the
    // result stands for the cost of narrowing and is not converted text.
    for (; i < n; ++i) out[i] = static_cast<uint16_t>(in[i]);
}

}  // namespace

void add_kernel_rows(const icv_module &m, CorpusScratch &s, std::vector<BenchRow> &rows) {
    for (size_t i = 0; i < std::size(wuk::kOrdinaryKernels); ++i) {
        const wuk::NamedKernel &k = wuk::kOrdinaryKernels[i];
        // A kernel this CPU cannot run is left out, but the order comes from the table index, so
        // the others keep their numbers on every machine.
        if (!k.runs_here()) continue;
        // Orders 30 to 34 leave room for five kernels before the fixed 35 of the 16-character row
        // below.
        const int order = 30 + static_cast<int>(i);
        rows.push_back(kernel_row(m, s, {s.corpus.name, order, kernel_kind(k.name), 0,
                                         std::string("kernel ") + k.name + " via the loop, one call"},
                                  k.fn));
    }
    rows.push_back(kernel_row(m, s, {s.corpus.name, 35, kernel_kind("scalar"), 16, "kernel scalar via the loop, 16 chars/call"},
                              wuk::kernel_scalar));
}

void add_floor_rows(CorpusScratch &s, std::vector<BenchRow> &rows) {
    // s.out must have room for code_size bytes, as much as the input itself; the narrowing row
    // needs only half of that.
    rows.push_back({{s.corpus.name, 40, "floor:memcpy", 0, "floor: memcpy of the process-code bytes"}, s.corpus.chars(),
                    [&s] { std::memcpy(s.out.data(), s.corpus.code_bytes(), s.corpus.code_size()); }});
    // narrow_avx2 is compiled with AVX2 instructions whatever the build's flags, so calling it on
    // a CPU without them would stop the program with an illegal instruction.
    if (!wuk::avx2_usable(wuk::read_cpu_features())) return;
    rows.push_back({{s.corpus.name, 41, "floor:narrow", 0, "floor: AVX2 narrowing, 4 bytes to 2"}, s.corpus.chars(),
                    [&s] {
                        narrow_avx2(s.corpus.code.data(), s.corpus.chars(), reinterpret_cast<uint16_t *>(s.out.data()));
                    }});
}

void add_in_cache_rows(const icv_module &m, CorpusScratch &s, std::vector<BenchRow> &rows) {
    const InCacheSlice slice = in_cache_slice(s.corpus);
    // cpc goes only into the row keys; the lengths that are converted and copied come from slice.
    const int cpc = static_cast<int>(kInCacheChars);
    const size_t bytes = 4 * slice.chars;
    // Builds the timed closure for the module and for each kernel. The inner lambda copies slice,
    // bytes, iconv and cd, since the locals here are gone when it runs. Each repeat starts at the
    // same input and output addresses, which is what keeps the data in cache, and chunk 0 makes
    // each repeat one call.
    auto repeated = [&s, slice, bytes](auto iconv, std::shared_ptr<icv_state> cd) {
        return [&s, slice, bytes, iconv, cd] {
            for (size_t r = 0; r < slice.repeats; ++r) convert_with(iconv, cd.get(), s.corpus.code_bytes(), bytes, s.out, 0);
        };
    };
    rows.push_back({{s.corpus.name, 50, "module", cpc, "in cache: module _icv_iconv, 16 K chars/call, one buffer"},
                    slice.units(), repeated(m.iconv, descriptor(m, 0))});
    for (size_t i = 0; i < std::size(wuk::kOrdinaryKernels); ++i) {
        const wuk::NamedKernel &k = wuk::kOrdinaryKernels[i];
        if (!k.runs_here()) continue;
        // Orders from 51 leave 51 to 54 for kernels; a fifth one would share 55 with the memcpy
        // row below.
        rows.push_back({{s.corpus.name, 51 + static_cast<int>(i), kernel_kind(k.name), cpc,
                         std::string("in cache: kernel ") + k.name + ", 16 K chars/call"},
                        slice.units(), repeated(KernelIconv{k.fn}, descriptor(m, 0))});
    }
    rows.push_back({{s.corpus.name, 55, "floor:memcpy", cpc, "in cache: floor memcpy, 64 KB a call"}, slice.units(),
                    [&s, slice, bytes] {
                        for (size_t r = 0; r < slice.repeats; ++r) std::memcpy(s.out.data(), s.corpus.code_bytes(), bytes);
                    }});
    if (!wuk::avx2_usable(wuk::read_cpu_features())) return;
    rows.push_back({{s.corpus.name, 56, "floor:narrow", cpc, "in cache: floor AVX2 narrowing, 16 K values a call"},
                    slice.units(), [&s, slice] {
                        for (size_t r = 0; r < slice.repeats; ++r)
                            narrow_avx2(s.corpus.code.data(), slice.chars, reinterpret_cast<uint16_t *>(s.out.data()));
                    }});
}

void add_module_rows(const icv_module &m, CorpusScratch &s, std::vector<BenchRow> &rows) {
    for (const CallSize &size : kCallSizes)
        rows.push_back(conversion_row(m, s, {s.corpus.name, size.order, "module", size.chars, size.label}, 0));
}

void add_module_fault_rows(const icv_module &m, CorpusScratch &s, std::vector<BenchRow> &rows) {
    // The behaviour is part of the group name and not of the kind, so every behaviour has a group
    // of its own and order 0 can repeat.
    for (const FaultBehaviour &b : kFaultBehaviours)
        rows.push_back(conversion_row(m, s, {fault_group(b), 0, "module", 0, "module _icv_iconv, one call"}, b.flags));
}

void add_module_open_close_row(const icv_module &m, int pairs, std::vector<BenchRow> &rows) {
    // -1 characters per call marks a row that converts no text; its units are pairs, so a time per
    // unit is the cost of one open and one close.
    rows.push_back({{"open+close", 0, "module", -1, "module _icv_open_attr + _icv_close"},
                    static_cast<size_t>(pairs), [&m, pairs] {
                        for (int i = 0; i < pairs; ++i) m.close(open_or_exit(m, 0));
                    }});
}

std::vector<uint8_t> module_output(const icv_module &m, const Corpus &c) {
    // Room for 4 bytes a character plus 64, so 10 characters get 104 bytes. Too little room would
    // make convert end the program.
    std::vector<uint8_t> out(4 * c.chars() + 64);
    std::shared_ptr<icv_state> cd = descriptor(m, 0);
    // convert has finished before resize runs, and resize only cuts the vector down to the bytes
    // written, so they stay in place.
    out.resize(convert(m, cd.get(), c.code_bytes(), c.code_size(), out, 0));
    return out;
}

// The baseline loop: the code-set tag picks the table, the 7-bit fields
// give the cell.
void baseline_convert(const uint32_t *in, size_t n, uint16_t *out) {
    for (size_t i = 0; i < n; ++i) {
        const uint32_t v = in[i];
        // The codes 0x21 to 0x7E become cells 0 to 93. An ASCII value below 0x21 wraps to a huge
        // number here, which does no harm because case 0 does not use cell.
        const uint32_t cell = (v & 0x7F) - 0x21;
        // Tables are laid out as rows of 94 cells: row byte 0x30 and cell byte 0x21 give 15 * 94 +
        // 0 = 1410.
        const uint32_t kanji = ((v >> 7 & 0x7F) - 0x21) * 94 + cell;
        uint16_t u;
        // Bits 28 and 29 hold the code-set tag, so default means tag 3. Nothing checks the index,
        // so the input must already be valid process code.
        switch (v >> 28 & 3) {
        case 0: u = static_cast<uint16_t>(v & 0x7F); break;  // ASCII passes through
        // Kana A1 to DF have the low seven bits 0x21 to 0x5F and so use cells 0 to 62; 0xB1 gives
        // cell 16.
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
    // One unit per character: module output with more or fewer units for any of them shows up as a
    // difference.
    std::vector<uint16_t> out(c.chars());
    baseline_convert(c.code.data(), c.chars(), out.data());
    // Little-endian host: the units' bytes are UTF-16LE.
    const size_t bytes = out.size() * sizeof(uint16_t);
    // Sizes are compared first so that memcmp never reads past the shorter buffer.
    if (module_output.size() == bytes && std::memcmp(module_output.data(), out.data(), bytes) == 0)
        return "module output equals the baseline's";
    // Equal byte counts in this message mean that the contents differ, not the length. The result
    // is only text; the run goes on.
    return "module output DIFFERS from the baseline's (" + std::to_string(module_output.size()) + " vs " +
           std::to_string(bytes) + " bytes)";
}
