// icv_convert_stream over input held in memory: the input handed over in
// reads of at most `piece` bytes, the output gathered into a string. With
// parallel_piece set, the parallel engine runs instead, with pieces of at
// most that many bytes. With in_place, the input is also offered for
// reading in place (read_at), in reads of at most `piece` bytes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "wuk-iconv/icv_convert.h"
#include "tests/support/loaded_module.h"
#include "front/parallel_convert.h"

struct StreamResult {
    icv_convert_report report;
    std::string out;
};

// The read and write callbacks' context: reads of at most `piece` bytes,
// none across `cut`; the output; the largest size a read was offered.
struct MemoryFeed {
    const std::string &input;
    size_t piece = SIZE_MAX;
    size_t cut = SIZE_MAX;
    size_t pos = 0;
    size_t most_offered = 0;
    std::string out{};
};

inline ssize_t read_feed(void *context, unsigned char *buffer, size_t size) {
    MemoryFeed &f = *static_cast<MemoryFeed *>(context);
    f.most_offered = std::max(f.most_offered, size);
    const size_t end = f.pos < f.cut ? std::min(f.cut, f.input.size()) : f.input.size();
    const size_t n = std::min({size, f.piece, end - f.pos});
    std::memcpy(buffer, f.input.data() + f.pos, n);
    f.pos += n;
    return static_cast<ssize_t>(n);
}

inline int write_feed(void *context, const unsigned char *data, size_t size) {
    static_cast<MemoryFeed *>(context)->out.append(reinterpret_cast<const char *>(data), size);
    return 0;
}

inline StreamResult convert_feed(MemoryFeed &feed, const icv_convert_options &options,
                                 const icv_module &module = loaded_module()) {
    StreamResult r;
    icv_convert_stream(&module, &options, read_feed, write_feed, &feed, &r.report);
    r.out = feed.out;
    return r;
}

// read_at over the whole input, in reads of at most `piece` bytes; reads
// only what never changes, so several workers may call it at once.
inline ssize_t read_feed_at(void *context, uint64_t offset, unsigned char *buffer, size_t size) {
    const MemoryFeed &f = *static_cast<const MemoryFeed *>(context);
    if (offset >= f.input.size()) return 0;
    const size_t n = std::min({size, f.piece, f.input.size() - static_cast<size_t>(offset)});
    std::memcpy(buffer, f.input.data() + offset, n);
    return static_cast<ssize_t>(n);
}

inline StreamResult convert_in_memory(const std::string &input, const icv_convert_options &options,
                                      size_t piece = SIZE_MAX, size_t parallel_piece = 0, bool in_place = false,
                                      const icv_module &module = loaded_module()) {
    MemoryFeed feed{.input = input, .piece = piece};
    icv_convert_options o = options;
    if (in_place) {
        o.read_at = read_feed_at;
        o.input_size = input.size();
    }
    if (parallel_piece == 0) return convert_feed(feed, o, module);
    StreamResult r;
    icv_front::convert_in_parallel(module, o, read_feed, write_feed, &feed, r.report, parallel_piece);
    r.out = feed.out;
    return r;
}
