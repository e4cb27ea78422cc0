/*
 * Converts the corpus once to UTF-16 with the module, then adds a benchmark row for each UTF-8
 * encoder that can run here. The rows' closures run later, so they share ownership of the input
 * and of one output block that each call overwrites.
 */
#include "bench/utf8_rows.h"

#include <iterator>
#include <memory>
#include <string>

#include "bench/module_rows.h"
#include "utf8/utf8_encode.h"

namespace {

constexpr size_t kUnitsPerCall = 1024;
constexpr size_t kUnitBytes = 2;

}  // namespace

void add_utf8_encoder_rows(const icv_module &m, CorpusScratch &s, std::vector<BenchRow> &rows) {
    const auto utf16 = std::make_shared<const std::vector<uint8_t>>(module_output(m, s.corpus));
    const size_t units = utf16->size() / kUnitBytes;
    // Room for a full call at the most bytes a unit can take, so the end passed to the encoder
    // leaves space for any input.
    const auto block = std::make_shared<std::vector<unsigned char>>(
        kUnitsPerCall * wuk_utf8::facts_of(wuk_utf8::OutputForm::utf8).most_bytes);
    for (size_t i = 0; i < std::size(wuk_utf8::kUtf8Encoders); ++i) {
        const wuk_utf8::NamedUtf8Encoder &e = wuk_utf8::kUtf8Encoders[i];
        if (!e.runs_here()) continue;
        rows.push_back({{s.corpus.name, 60 + static_cast<int>(i), std::string("utf8:") + e.name,
                         static_cast<int>(kUnitsPerCall), std::string("UTF-8 encoder ") + e.name + ", 1024 units/call"},
                        units, [utf16, block, units, fn = e.fn] {
                            const unsigned char *in = utf16->data();
                            unsigned char *out = block->data(), *end = out + block->size();
                            for (size_t done = 0; done < units;) {
                                const size_t n = units - done < kUnitsPerCall ? units - done : kUnitsPerCall;
                                // Advances by the units the encoder reports as done, not by n, so
                                // the next call starts where it stopped.
                                done += fn(in + kUnitBytes * done, n, out, end).units;
                            }
                        }});
    }
}
