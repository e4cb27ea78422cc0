// The parallel engine's run: its options and memory, the producer loop over
// a source of pieces, and the rest of the stream on the calling thread.
//
// Memory depends on the number of workers, never on the input: a slot's
// output buffer holds twice its input, which ordinary text never exceeds.
// Output beyond that (hex forms) spills into a buffer of its own, one a
// slot, so the pool keeps working; only when its spill is full too (an
// output size option beyond the defaults) does a worker wait until the
// writer has taken what it holds, which happens once its piece is the
// oldest.
#include "front/parallel_convert.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "front/engine.h"
#include "front/input_forms.h"
#include "front/newline_cut.h"
#include "front/piece_sources.h"

namespace icv_front {
namespace {

// A worker's run, unless the options set its buffers. For an input of
// unknown or middling size, small buffers: the text block, its values and
// their output stay in the CPU's own cache while the piece's output collects
// in the slot, and the workers' first touch of their memory (a fixed cost of
// every run) stays small. Above kLargeInput that cost is paid back and the
// one-worker buffers, with fewer calls per piece, are faster. What the
// buffers hold at a time never changes the result.
icv_convert_options piece_options(const icv_convert_options &inner, uint64_t input_size) {
    constexpr uint64_t kLargeInput = 64u << 20;
    constexpr size_t kPieceUnits = 64 * 1024;
    icv_convert_options o = inner;
    if (input_size >= kLargeInput) return o;
    if (o.unit_size == 0) o.unit_size = kPieceUnits;
    if (o.read_size == 0) o.read_size = inner.input == ICV_CONVERT_WCHAR ? kPieceUnits : kPieceUnits / 4;
    if (o.output_size == 0) o.output_size = kPieceUnits / 2;
    return o;
}

// Converts on the calling thread, writing straight through: `size` bytes at
// `data` (from stream offset base), then per `end` the end of the input, a
// failed read, the end of a piece (the input goes on after it), or the rest
// of the stream. Given `line` (the slot that held
// data), the rest of the stream only up to the first read that brings a
// newline: the run ends just after that newline, and the bytes after it
// are left in the slot for the next piece. Returns whether it ended so.
bool convert_rest(Engine &e, const unsigned char *data, size_t size, uint64_t base, End end,
                  PieceSource *line = nullptr, Slot *slot = nullptr) {
    struct Feed {
        Engine &e;
        const unsigned char *data;
        size_t size, pos;
        End end;
        uint64_t base, delivered;
        PieceSource *line;
        Slot *slot;
        bool cut;
        bool ends_input;  // read returned 0 at the end of the whole input
    } feed{e, data, size, 0, end, base, 0, line, slot, false, false};
    const icv_read_fn read = [](void *context, unsigned char *buffer, size_t want) -> ssize_t {
        Feed &f = *static_cast<Feed *>(context);
        // Everything delivered before this read has been converted and written.
        if (f.e.progress != nullptr) f.e.progress(f.e.context, f.base + f.delivered);
        if (f.pos < f.size) {
            const size_t n = std::min(want, f.size - f.pos);
            std::memcpy(buffer, f.data + f.pos, n);
            f.pos += n;
            f.delivered += n;
            return static_cast<ssize_t>(n);
        }
        if (f.end != End::more) {
            f.ends_input = f.end == End::eof;
            return f.end == End::failed ? -1 : 0;
        }
        const uint64_t at = f.base + f.delivered;
        ssize_t got;
        if (f.e.read_at != nullptr) {
            // On to the end, past input_size.
            got = f.e.read_at(f.e.context, at, buffer, std::min(want, to_read_end(f.e, at)));
        } else {
            // What is left after a newline must fit the slot.
            if (f.line != nullptr) want = std::min(want, f.e.piece_bytes);
            got = f.e.read(f.e.context, buffer, want);
            if (got > 0) f.e.taken += static_cast<uint64_t>(got);
        }
        if (got > 0 && f.line != nullptr) {
            // Units begin at stream offsets that are multiples of their width.
            const size_t n = static_cast<size_t>(got);
            const size_t width = unit_bytes_of(f.e.inner.input);
            const size_t skip = (width - at % width) % width;
            const size_t cut = skip < n ? end_of_first_line(buffer + skip, n - skip, f.e.inner.input) : 0;
            if (cut > 0) {
                const size_t after = skip + cut;
                std::memcpy(f.slot->input.data(), buffer + after, n - after);
                f.slot->size = 0;
                f.line->previous = f.slot;
                f.line->carry = n - after;
                f.line->offset = at + after;
                f.line->paused = n < want && n > after;
                f.cut = true;
                f.end = End::piece;  // the run ends at the newline, where nothing crosses
                got = static_cast<ssize_t>(after);
            }
        }
        if (got > 0) f.delivered += static_cast<uint64_t>(got);
        else f.end = got == 0 ? End::eof : End::failed;  // read is not asked again
        f.ends_input = got == 0;
        return got;
    };
    const icv_write_fn write = [](void *context, const unsigned char *bytes, size_t n) {
        Feed &f = *static_cast<Feed *>(context);
        if (f.e.write(f.e.context, bytes, n) != 0) return -1;
        f.e.report.bytes_written += n;
        return 0;
    };
    icv_convert_report r;
    // With workers, from the memory reserved for them all, as theirs are.
    if (!e.slots.empty() && e.caller.output.size() == 0) {
        try {
            std::lock_guard<std::mutex> l(e.lock);
            give_run_buffers(e, e.caller, e.inner);
        } catch (const std::bad_alloc &) {
            e.caller = RunBuffers();  // the run allocates its own, or reports running out
        }
    }
    convert_one_worker(e.caller, *e.module, e.inner, read, write, &feed, r, &feed.ends_input);
    add_report(e.report, r, base);
    e.report.input_read = one_worker_stop(e, e.report.input_read, r.outcome);
    return feed.cut && r.outcome == ICV_CONVERTED;
}

// Gives a slot its buffers on first use (an input read in place needs no
// input buffer). False (the run failed) when out of memory.
bool allocate(Engine &e, Slot &s) {
    if (s.output.size() != 0) return true;
    try {
        std::lock_guard<std::mutex> l(e.lock);  // workers take their buffers from the region too
        if (e.read_at == nullptr) e.region.give(s.input, e.piece_bytes);
        e.region.give(s.output, slot_output_bytes(e.piece_bytes));
    } catch (const std::bad_alloc &) {
        if (drain(e)) fail_resource(e, "out of memory");
        return false;
    }
    return true;
}

void reset(Slot &s) {
    s.used = 0;
    s.done = s.full = s.ended = false;
    s.report = icv_convert_report{};
}

// Sets the spills aside, one a slot (none when no piece can outgrow its slot).
bool take_spills(Engine &e) {
    if (e.spill_bytes == 0) return true;
    try {
        e.spills.resize(e.slots.size());
        for (RawBytes &spill : e.spills) {
            e.region.give(spill, e.spill_bytes);
            e.spare.push_back(spill.data());
        }
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

// Sets up the slots for the workers and reserves the memory of them all.
bool reserve(Engine &e) {
    // A slot for each worker and a few more, so that one worker held up
    // (a slow piece, a busy CPU) does not leave the others idle.
    e.slots.clear();
    e.slots.resize(e.workers + std::min(e.workers, 8u));
    e.spill_bytes = slot_spill_bytes(e.piece_bytes);
    const RunBufferSizes run = run_buffer_sizes(e.piece);
    const size_t slot = (e.read_at == nullptr ? e.piece_bytes : 0) + slot_output_bytes(e.piece_bytes);
    const RunBufferSizes caller = run_buffer_sizes(e.inner);
    const size_t worker = run.units + run.output + run.text + run.encoded + 4 * Region::kAlign;
    if (e.region.reserve(e.slots.size() * (slot + e.spill_bytes + 3 * Region::kAlign) + e.workers * worker +
                         caller.units + caller.output + caller.text + caller.encoded + 4 * Region::kAlign))
        return true;
    e.slots.clear();
    return false;
}

// Takes piece after piece from the source and queues it, writing the
// output of those done between; the pool starts with the first piece.
void produce(Engine &e) {
    PieceSource source;
    source.in_place = e.read_at != nullptr;
    const size_t n = e.slots.size();
    while (true) {
        while (e.count == n && !e.failed) take_oldest(e, true);
        while (e.count > 0 && !e.failed && take_oldest(e, false)) {
        }
        if (e.failed) return;
        Slot &s = e.slots[(e.oldest + e.count) % n];
        if (!allocate(e, s)) return;
        reset(s);
        const Filled f = next_piece(e, source, s);
        if (e.failed) return;
        if (f.kind == Filled::end) {
            drain(e);
            return;
        }
        // A pause within a line: what has arrived is written now, as one
        // worker writes it, and the line is converted here to its end.
        if (f.kind == Filled::line) {
            if (!drain(e) || !convert_rest(e, s.input.data(), s.size, s.offset, End::more, &source, &s)) return;
            continue;
        }
        // What arrives a little at a time, before the pool has been needed,
        // is converted here, piece by piece: a small input or a slow pipe
        // costs no threads.
        if (f.kind == Filled::piece && f.arrived_short && e.pool.empty()) {
            convert_rest(e, s.input.data(), s.size, s.offset, End::piece);
            if (e.report.outcome != ICV_CONVERTED) return;
            continue;
        }
        if (f.kind == Filled::rest || (e.pool.empty() && !start_pool(e))) {
            if (drain(e)) convert_rest(e, s.filled ? s.input.data() : nullptr, s.filled ? f.held : 0, s.offset, f.ended);
            return;
        }
        enqueue(e);
        if (f.arrived_short && !drain(e)) return;
    }
}

}  // namespace

unsigned worker_count(unsigned jobs) {
    if (jobs == 0) {
        cpu_set_t set;
        if (sched_getaffinity(0, sizeof set, &set) == 0) jobs = static_cast<unsigned>(CPU_COUNT(&set));
        if (jobs == 0) jobs = static_cast<unsigned>(std::max(sysconf(_SC_NPROCESSORS_ONLN), 1L));
    }
    return std::clamp(jobs, 1u, static_cast<unsigned>(ICV_CONVERT_JOBS_MAX));
}

int convert_in_parallel(const icv_module &module, const icv_convert_options &options, icv_read_fn read,
                        icv_write_fn write, void *context, icv_convert_report &report, size_t piece_bytes) {
    Engine e;
    // What one worker refuses before reading, this refuses before reading too.
    ModuleHelpers helpers;
    char what[ICV_CONVERT_ERROR_MAX];
    if (refusal(module, options, helpers, what)) {
        fail_resource(e, what);
        report = e.report;
        return report.outcome;
    }
    e.module = &module;
    e.inner = options;
    e.inner.jobs = 1;
    e.inner.progress = nullptr;
    e.inner.read_at = nullptr;
    e.read = read;
    e.read_at = options.read_at;
    e.input_size = options.input_size;
    e.piece = piece_options(e.inner, e.read_at != nullptr ? e.input_size : 0);
    e.write = write;
    e.progress = options.progress;
    e.context = context;
    e.piece_bytes = std::max<size_t>(piece_bytes ? piece_bytes : kDefaultPieceBytes, 1);
    // A one-shot call sees the whole input: string mode keeps to one worker.
    e.workers = options.string_mode ? 1 : worker_count(options.jobs);
    e.grid = read_size(e.inner);
    // Where the memory of every worker cannot be had (an address-space
    // limit), fewer workers, down to one.
    while (e.workers > 1 && !reserve(e)) e.workers /= 2;
    if (e.workers == 1) {
        convert_rest(e, nullptr, 0, 0, End::more);
    } else {
        if (!take_spills(e)) fail_resource(e, "out of memory");
        else produce(e);
        stop_pool(e);
    }
    if (e.read_at == nullptr) e.report.input_read = e.taken;
    report = e.report;
    return report.outcome;
}

}  // namespace icv_front
