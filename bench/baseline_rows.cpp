// The baseline loop's row.
#include "baseline_rows.h"

#include <cstring>

#include "baseline_loop.h"

// Adds the hand-written conversion loop as a row timed beside the others, and separately compares
// its output byte for byte with the module's. The row's lambda keeps a reference to the scratch,
// so the scratch must outlive the rows.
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
    // The size test comes first, so memcmp never reads past the shorter buffer.
    if (module_output.size() == bytes && std::memcmp(module_output.data(), out.data(), bytes) == 0)
        return "module output equals the baseline's";
    return "module output DIFFERS from the baseline's (" + std::to_string(module_output.size()) + " vs " +
           std::to_string(bytes) + " bytes)";
}
