// One conversion run: its buffers, the module's helpers it calls, its
// report, and how a failure is recorded in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#include "eucjp/call_rules.h"
#include "common/hex_form.h"
#include "wuk-iconv/icv_convert_types.h"
#include "wuk-iconv/icv_host.h"
#include "eucjp/process_code.h"

namespace icv_front {

// The EUC-JP layer's facts that the front end's buffers are built on.
using eucjp::kLeastOutput;
using eucjp::kMaxOutputPerInputByte;
using eucjp::kUnitBytes;
using eucjp::NonIdenticalHelper;
using eucjp::text_length_of;
using eucjp::value_at;

// Frees a RawBytes array unless it was lent.
struct ReleaseBytes {
    bool owned = true;
    void operator()(unsigned char *p) const {
        if (owned) delete[] p;
    }
};

// A byte array left uninitialised: the buffers are always written before
// they are read, and a run should not pay for clearing half a megabyte it
// is about to overwrite. It owns its memory, or borrows memory that
// outlives it (lend).
struct RawBytes {
    using Release = ReleaseBytes;
    std::unique_ptr<unsigned char[], Release> bytes;
    size_t length = 0;

    RawBytes() = default;
    // A moved-from array is empty, length included.
    RawBytes(RawBytes &&other) noexcept : bytes(std::move(other.bytes)), length(std::exchange(other.length, 0)) {}
    RawBytes &operator=(RawBytes &&other) noexcept {
        bytes = std::move(other.bytes);
        length = std::exchange(other.length, 0);
        return *this;
    }

    unsigned char *data() { return bytes.get(); }
    const unsigned char *data() const { return bytes.get(); }
    size_t size() const { return length; }

    // Throws std::bad_alloc, as a vector would.
    void allocate(size_t n) {
        bytes = std::unique_ptr<unsigned char[], Release>(new unsigned char[n]);
        length = n;
    }
    // n bytes at p, not freed by this array.
    void lend(unsigned char *p, size_t n) {
        bytes = std::unique_ptr<unsigned char[], Release>(p, Release{false});
        length = n;
    }
    // Keeps an array of exactly n bytes, else allocates one.
    void reuse_or_allocate(size_t n) {
        if (length != n) allocate(n);
    }
    // A larger array holding the first `keep` bytes of this one.
    void grow(size_t n, size_t keep) {
        std::unique_ptr<unsigned char[], Release> larger(new unsigned char[n]);
        if (keep > 0) std::memcpy(larger.get(), bytes.get(), keep);
        bytes = std::move(larger);
        length = n;
    }
};

// Process code waiting for the module: 4-byte values in input order.
//
// No offset is stored per value. The values held always come from one
// unbroken stretch of input starting at `origin`: process code byte for
// byte, or EUC-JP text whose characters' lengths follow from the values
// built from them. A failing value's offset is worked out from the stretch's
// start when it is reported.
struct UnitBuffer {
    RawBytes bytes;
    size_t size = 0;      // bytes held
    size_t capacity = 0;  // most bytes it may hold (string mode: what is left of the limit)
    uint64_t origin = 0;  // stream offset of the input behind bytes[0]
    bool from_text = false;
};

// Fixed buffers are allocated whole; growing ones (string mode) double up
// to the capacity as they fill.
void init_units(UnitBuffer &units, size_t capacity, bool grow, bool from_text);

// Room for up to `want` more bytes at the returned pointer, their number in
// `got` (0 when the buffer is at its capacity).
unsigned char *unit_space(UnitBuffer &units, size_t want, size_t &got);

// Removes the first n bytes (whole values, or everything). For process code
// the origin moves past them; for text it is left for the caller to set
// from its own position, so that no value's length is summed on the
// common path.
void drop_front(UnitBuffer &units, size_t n);

// The length of the input behind units[0..n) (n a multiple of 4 for text).
uint64_t input_length(const UnitBuffer &units, size_t n);

// The stream offset of the input behind the value that holds byte index.
inline uint64_t origin_at(const UnitBuffer &units, size_t index) {
    return units.origin + input_length(units, index / kUnitBytes * kUnitBytes);
}

// The converted bytes on their way out: a fixed buffer the module writes
// into, handed to the writer in large writes. For UTF-8 output the units
// are encoded into `encoded` as they are handed on, a block at a time, so
// the block just written by the module is still in cache.
struct OutputBuffer {
    RawBytes data;
    size_t used = 0;
    uint64_t flushed = 0;  // bytes handed to write so far (UTF-8 bytes when encoding)
    icv_write_fn write = nullptr;
    void *context = nullptr;
    RawBytes encoded;  // empty: UTF-16LE out as written; else utf8_room(data.size()) bytes
};

inline size_t output_room(const OutputBuffer &out) { return out.data.size() - out.used; }

// Hands the buffered bytes to write. False when write failed. When
// encoding, a trailing half unit stays in the buffer for its other byte.
bool flush_output(OutputBuffer &out);

// Flushes first when fewer than `room` bytes are free.
bool make_room(OutputBuffer &out, size_t room);

// Writes data past the buffer, after what it holds (when encoding, through
// the buffer a block at a time).
bool write_through(OutputBuffer &out, const unsigned char *data, size_t size);

// The exported helpers a run needs besides the entry points.
struct ModuleHelpers {
    wchar_t (*get_eucwchar)(int code_set, uint8_t first, uint8_t second);
    int (*illegal)(const unsigned char **inbuf, size_t *inbytesleft, unsigned char **outbuf,
                   size_t *outbytesleft, icv_state *cd, int n);
    int (*invalid)(const unsigned char **inbuf, unsigned char **outbuf, size_t *outbytesleft, icv_state *cd);
    // Needed only for the forms of a text's unmapped cells; null when the
    // module lacks it, which such a run then reports.
    NonIdenticalHelper non_identical;
};

struct Run {
    const icv_module *module = nullptr;
    ModuleHelpers helpers{};
    // Streaming: the run's descriptor. String mode: used only for the policy
    // applied to faults in the EUC-JP text, between the one-shot calls.
    icv_state *cd = nullptr;
    uint32_t flags = 0;
    bool string_mode = false;
    size_t string_limit = 0;  // string mode: the most process-code bytes the whole input may give
    icv_read_fn read = nullptr;
    void *context = nullptr;
    // Whether a character cut by the end of what read gives is cut by the
    // real end of the whole input: the options say that the stream's end
    // is that (input_ends), and the run reads the stream to its end. A
    // piece's run points to whether the input ended within the piece, as
    // it stands once read has returned 0; null for a run over the stream.
    bool input_ends = false;
    const bool *piece_ends_input = nullptr;
    UnitBuffer units;
    OutputBuffer out;
    RawBytes text;              // EUC-JP input: the block being decoded
    uint64_t consumed = 0;      // process-code bytes the module read
    uint64_t characters = 0;    // from Unicode: the characters the encode frame took
    uint64_t string_count = 0;  // irreversible counts of the one-shot calls
    uint64_t irreversible = 0;  // the descriptor's count, its wraps added up
    uint32_t count_seen = 0;    // the descriptor's count when last added
    bool stopped = false;       // string mode ended at a NUL value: ignore the rest
    bool irreversible_noted = false;  // report.first_irreversible_offset is set
    icv_convert_report report{};
};

// Whether the run's input, once read to its end, ends the whole input: a
// character cut there is cut by the real end.
inline bool run_ends_input(const Run &r) {
    return r.input_ends && (r.piece_ends_input == nullptr || *r.piece_ends_input);
}

// Adds to r.irreversible what the descriptor counted since it was last
// looked at. Its count is a 32-bit word that wraps; between two looks (one
// read apart, at most ICV_CONVERT_READ_MAX bytes of input) it rises by far
// less than 2^32.
void take_count(Run &r);

// Records a failure. Always returns false.
bool fail(Run &r, int outcome, uint64_t offset, const char *what = "");

// Records the module's refusal (errno `error`) of the value at p, of which
// `left` bytes were given, read from the input at origin.
bool fail_at_value(Run &r, int error, const unsigned char *p, size_t left, uint64_t origin);

// Up to four bytes of input as a message shows them: "8F 21".
struct ShownBytes {
    char text[3 * kUnitBytes];
};
ShownBytes shown_bytes(const unsigned char *data, size_t size);

}  // namespace icv_front
