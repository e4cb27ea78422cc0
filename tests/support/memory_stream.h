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

#include "icv_convert.h"
#include "loaded_module.h"
#include "parallel_convert.h"

struct StreamResult {
    icv_convert_report report;
    std::string out;
};

inline StreamResult convert_in_memory(const std::string &input, const icv_convert_options &options,
                                      size_t piece = SIZE_MAX, size_t parallel_piece = 0,
                                      bool in_place = false) {
    struct Feed {
        const std::string &input;
        size_t piece;
        size_t pos;
        std::string out;
    } feed{input, piece, 0, {}};
    const icv_read_fn read = [](void *context, unsigned char *buffer, size_t size) -> ssize_t {
        Feed &f = *static_cast<Feed *>(context);
        const size_t n = std::min({size, f.piece, f.input.size() - f.pos});
        std::memcpy(buffer, f.input.data() + f.pos, n);
        f.pos += n;
        return static_cast<ssize_t>(n);
    };
    const icv_write_fn write = [](void *context, const unsigned char *data, size_t size) {
        static_cast<Feed *>(context)->out.append(reinterpret_cast<const char *>(data), size);
        return 0;
    };
    icv_convert_options o = options;
    if (in_place) {
        o.read_at = [](void *context, uint64_t offset, unsigned char *buffer, size_t size) -> ssize_t {
            const Feed &f = *static_cast<const Feed *>(context);
            if (offset >= f.input.size()) return 0;
            const size_t n = std::min({size, f.piece, f.input.size() - static_cast<size_t>(offset)});
            std::memcpy(buffer, f.input.data() + offset, n);
            return static_cast<ssize_t>(n);
        };
        o.input_size = input.size();
    }
    StreamResult r;
    if (parallel_piece != 0)
        icv_front::convert_in_parallel(loaded_module(), o, read, write, &feed, r.report, parallel_piece);
    else
        icv_convert_stream(&loaded_module(), &o, read, write, &feed, &r.report);
    r.out = std::move(feed.out);
    return r;
}
