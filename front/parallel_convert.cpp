// Parallel conversion.
//
// The calling thread reads the input into a ring of slots, cuts each just
// after its last newline (the rest starts the next slot) and queues it for
// the pool; between reads it writes the pieces' output, oldest first. A
// piece is converted by icv_convert_stream itself with one worker, so each
// is exactly what one worker does; since nothing crosses a newline, the
// pieces' output joined is the one-worker output, their counts summed are
// its counts, and the first failing piece holds its failure, at the piece's
// offset in the stream. Later pieces are then discarded and no more input
// is read.
//
// Memory depends on the number of slots, never on the input: a slot's
// output buffer holds twice its input, which ordinary text never exceeds;
// when hex forms overflow it, the worker waits until the writer has taken
// what it holds, which happens once its piece is the oldest.
//
// The last slot of the input, a read failure, and a slot filled without a
// newline end the parallel part: once the pieces before are written, the
// rest of the stream (that slot, then whatever read still gives) is
// converted on the calling thread, writing straight through. So a file of
// one endless line costs one slot and converts as one worker would.
//
// An input read in place (read_at) is not copied by the calling thread: it
// reads only the last few KiB before each piece's nominal end to find the
// cut, and the worker's run reads the piece itself, straight into its own
// buffer. A piece whose read fails ends in that failure, so it is reported
// in input order like any other.
#include "parallel_convert.h"

#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "process_code.h"
#include "run.h"

namespace icv_front {
namespace {

// How a slot's filling ended: room used up, the end of the input, a failed read.
enum class End { more, eof, failed };

struct Slot {
    RawBytes input;
    size_t size = 0;      // input bytes of the piece
    uint64_t offset = 0;  // stream offset of input[0]
    RawBytes output;
    size_t used = 0;      // output bytes held
    bool done = false;    // the worker has finished the piece
    bool full = false;    // the worker waits for its output to be taken
    bool filled = false;  // input[0..size) holds the piece; else the worker's run reads it in place
    icv_convert_report report{};
};

// One mapping for the buffers of every slot and worker, asked for in huge
// pages: the first touch of some 15 MiB then costs a few page faults rather
// than thousands, and the end of the run one unmapping rather than one per
// buffer (each of which interrupts every CPU the workers ran on).
class Region {
public:
    static constexpr size_t kAlign = 64;  // each buffer starts on a cache line

    Region() = default;
    Region(const Region &) = delete;
    Region &operator=(const Region &) = delete;
    ~Region() {
        if (map_ != nullptr) munmap(map_, mapped_);
    }

    // Reserves `size` bytes; false if the mapping fails (the buffers then
    // come from the heap).
    bool reserve(size_t size) {
        constexpr size_t kHuge = 2u << 20;
        mapped_ = size + kHuge;
        void *p = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) return false;
        map_ = static_cast<unsigned char *>(p);
        const uintptr_t aligned = (reinterpret_cast<uintptr_t>(p) + kHuge - 1) & ~uintptr_t(kHuge - 1);
        next_ = reinterpret_cast<unsigned char *>(aligned);
        end_ = next_ + size;
        madvise(next_, size, MADV_HUGEPAGE);  // a hint: without it the pages are small
        return true;
    }

    // Gives `b` n bytes of the region, or of the heap once the region is
    // used up (throws std::bad_alloc then, as RawBytes does).
    void give(RawBytes &b, size_t n) {
        const size_t taken = (n + kAlign - 1) & ~(kAlign - 1);
        if (static_cast<size_t>(end_ - next_) >= taken) {
            b.lend(next_, n);
            next_ += taken;
        } else {
            b.allocate(n);
        }
    }

private:
    unsigned char *map_ = nullptr;
    size_t mapped_ = 0;
    unsigned char *next_ = nullptr, *end_ = nullptr;
};

struct Engine {
    const icv_module *module = nullptr;
    icv_convert_options inner{};  // what the calling thread runs with: one worker, no progress
    icv_convert_options piece{};  // what a worker runs each piece with: inner, in smaller buffers
    icv_read_fn read = nullptr;
    icv_read_at_fn read_at = nullptr;  // set: the input is read in place
    uint64_t input_size = 0;
    icv_write_fn write = nullptr;
    icv_progress_fn progress = nullptr;
    void *context = nullptr;
    size_t piece_bytes = 0;
    unsigned workers = 1;

    Region region;  // the slots' and workers' buffers: declared before them, so freed after
    // In flight, in input order: `count` slots from slots[oldest]; the last
    // `queued` of them wait for a worker, the first of those at `next`.
    std::vector<Slot> slots;
    size_t oldest = 0, count = 0, queued = 0, next = 0;
    bool stop = false;
    std::mutex lock;
    std::condition_variable work;     // for workers: a piece queued, or stop
    std::condition_variable ready;    // for the writer: the oldest piece done or full
    std::condition_variable drained;  // for workers: output taken, or stop
    std::vector<std::thread> pool;

    icv_convert_report report{};
    bool failed = false;  // the report holds a failure: nothing more is written
};

// A slot's output buffer: twice its input, the output of ordinary text.
size_t slot_output_bytes(size_t piece_bytes) { return 2 * piece_bytes + 64; }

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
    if (o.read_size == 0) o.read_size = inner.input == ICV_CONVERT_EUCJP ? kPieceUnits / 4 : kPieceUnits;
    if (o.output_size == 0) o.output_size = kPieceUnits / 2;
    return o;
}

// Adds a piece's report, from stream offset base, to the run's.
void add_report(icv_convert_report &total, const icv_convert_report &piece, uint64_t base) {
    total.characters += piece.characters;
    total.irreversible += piece.irreversible;
    total.invalid_text_bytes += piece.invalid_text_bytes;
    total.incomplete_tails += piece.incomplete_tails;
    if (piece.stopped_at_nul) {
        total.stopped_at_nul = 1;
        total.nul_offset = base + piece.nul_offset;
    }
    if (piece.outcome != ICV_CONVERTED) {
        total.outcome = piece.outcome;
        // Read and write failures carry no offset.
        const bool located = piece.outcome == ICV_CONVERSION_ERROR || piece.outcome == ICV_RESOURCE_ERROR;
        total.error_offset = located ? base + piece.error_offset : piece.error_offset;
        std::memcpy(total.error, piece.error, sizeof total.error);
    }
}

void halt(Engine &e) {
    {
        std::lock_guard<std::mutex> l(e.lock);
        e.stop = true;
    }
    e.work.notify_all();
    e.drained.notify_all();
}

// The worker's write: into its slot, waiting for the writer when full.
int append_output(Engine &e, Slot &s, const unsigned char *data, size_t size) {
    if (size > s.output.size() - s.used) {
        std::unique_lock<std::mutex> l(e.lock);
        s.full = true;
        if (&s == &e.slots[e.oldest]) e.ready.notify_one();
        e.drained.wait(l, [&] { return !s.full || e.stop; });
        if (e.stop) return -1;
    }
    // One write larger than the whole buffer (an output size option beyond it).
    if (size > s.output.size() - s.used) {
        try {
            s.output.grow(s.used + size, s.used);
        } catch (const std::bad_alloc &) {
            return -1;
        }
    }
    std::memcpy(s.output.data() + s.used, data, size);
    s.used += size;
    return 0;
}

// Reads size bytes at offset through read_at; returns how many it got
// before a failure or a premature end.
size_t read_in_place(const Engine &e, uint64_t offset, unsigned char *buffer, size_t size) {
    size_t got = 0;
    while (got < size) {
        const ssize_t n = e.read_at(e.context, offset + got, buffer + got, size - got);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    return got;
}

void convert_piece(Engine &e, Slot &s, RunBuffers &kept) {
    struct Feed {
        Engine &e;
        Slot &s;
        size_t pos;
    } feed{e, s, 0};
    // The piece from the slot, or read in place straight into the run's buffer.
    const icv_read_fn read = [](void *context, unsigned char *buffer, size_t size) -> ssize_t {
        Feed &f = *static_cast<Feed *>(context);
        size = std::min(size, f.s.size - f.pos);
        if (f.s.filled) std::memcpy(buffer, f.s.input.data() + f.pos, size);
        else if (size > 0 && (size = read_in_place(f.e, f.s.offset + f.pos, buffer, size)) == 0)
            return -1;  // ends the piece, and so the run, in a read failure
        f.pos += size;
        return static_cast<ssize_t>(size);
    };
    const icv_write_fn write = [](void *context, const unsigned char *data, size_t size) {
        Feed &f = *static_cast<Feed *>(context);
        return append_output(f.e, f.s, data, size);
    };
    convert_keeping_buffers(kept, *e.module, e.piece, read, write, &feed, s.report);
}

void spawn(Engine &e, unsigned index);

// A worker of the pool, pool[index]. It first starts pool[2 index + 1] and
// pool[2 index + 2], so that the pool is up in a few steps of thread
// creation rather than one after another on the calling thread.
void work(Engine &e, unsigned index) {
    for (unsigned child : {2 * index + 1, 2 * index + 2})
        if (child < e.workers) spawn(e, child);
    RunBuffers kept;
    std::unique_lock<std::mutex> l(e.lock);
    try {
        const RunBufferSizes sizes = run_buffer_sizes(e.piece);
        e.region.give(kept.units, sizes.units);
        e.region.give(kept.output, sizes.output);
        if (sizes.text > 0) e.region.give(kept.text, sizes.text);
    } catch (const std::bad_alloc &) {
        // The run reports running out of memory itself.
    }
    while (true) {
        e.work.wait(l, [&] { return e.stop || e.queued > 0; });
        if (e.stop) return;
        Slot &s = e.slots[e.next];
        e.next = (e.next + 1) % e.slots.size();
        --e.queued;
        l.unlock();
        convert_piece(e, s, kept);
        l.lock();
        s.done = true;
        // Only the oldest piece is waited for; a later one is found done
        // when its turn comes.
        if (&s == &e.slots[e.oldest]) e.ready.notify_one();
    }
}

// Each slot of the pool is written by the thread that starts it, before
// that thread goes on, and read when the pool is joined in index order,
// after its starter has been joined.
void spawn(Engine &e, unsigned index) {
    try {
        e.pool[index] = std::thread(work, std::ref(e), index);
    } catch (...) {
        // Fewer threads than asked: the ones running do the work.
    }
}

// False when not even one thread starts.
bool start_pool(Engine &e) {
    try {
        e.pool.resize(e.workers);
    } catch (...) {
        return false;
    }
    spawn(e, 0);
    if (e.pool[0].joinable()) return true;
    e.pool.clear();
    return false;
}

void fail_write(Engine &e) {
    e.report.outcome = ICV_WRITE_ERROR;
    e.report.error_offset = 0;
    e.report.error[0] = '\0';
    e.failed = true;
}

// Writes what the oldest piece holds once it is done or full (waiting for
// that when `wait`); a piece done is added to the report and its slot
// freed. Returns whether it took anything.
bool take_oldest(Engine &e, bool wait) {
    Slot &s = e.slots[e.oldest];
    bool done;
    {
        std::unique_lock<std::mutex> l(e.lock);
        if (wait) e.ready.wait(l, [&] { return s.done || s.full; });
        else if (!s.done && !s.full) return false;
        done = s.done;
    }
    // The worker is finished or waiting: the output is the writer's now.
    if (s.used > 0) {
        if (e.write(e.context, s.output.data(), s.used) != 0) fail_write(e);
        else e.report.bytes_written += s.used;
    }
    if (!done) {
        {
            std::lock_guard<std::mutex> l(e.lock);
            s.used = 0;
            s.full = false;
        }
        e.drained.notify_all();
        return true;
    }
    s.used = 0;
    if (!e.failed) {
        add_report(e.report, s.report, s.offset);
        if (s.report.outcome != ICV_CONVERTED) e.failed = true;
        else if (e.progress != nullptr) e.progress(e.context, s.offset + s.size);
    }
    {
        std::lock_guard<std::mutex> l(e.lock);  // workers read it to tell whether to wake the writer
        e.oldest = (e.oldest + 1) % e.slots.size();
    }
    --e.count;
    return true;
}

// Where a piece may end: just after the last newline of the slot, 0 if none.
size_t last_cut(const Slot &s, int input) {
    const unsigned char *data = s.input.data();
    if (input == ICV_CONVERT_EUCJP) {
        const void *newline = memrchr(data, '\n', s.size);
        return newline == nullptr ? 0 : static_cast<size_t>(static_cast<const unsigned char *>(newline) - data) + 1;
    }
    for (size_t at = s.size / kUnitBytes * kUnitBytes; at >= kUnitBytes; at -= kUnitBytes)
        if (value_at(data + at - kUnitBytes) == '\n') return at;
    return 0;
}

// Converts on the calling thread, writing straight through: `size` bytes at
// `data` (from stream offset base), then per `end` the end of the input, a
// failed read, or the rest of the stream.
void convert_rest(Engine &e, const unsigned char *data, size_t size, uint64_t base, End end) {
    struct Feed {
        Engine &e;
        const unsigned char *data;
        size_t size, pos;
        End end;
        uint64_t base, delivered;
    } feed{e, data, size, 0, end, base, 0};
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
        if (f.end != End::more) return f.end == End::eof ? 0 : -1;
        ssize_t got;
        if (f.e.read_at != nullptr) {
            const uint64_t at = f.base + f.delivered;
            if (at >= f.e.input_size) {
                got = 0;
            } else {
                got = f.e.read_at(f.e.context, at, buffer, std::min<uint64_t>(want, f.e.input_size - at));
                if (got == 0) got = -1;  // the input ended early
            }
        } else {
            got = f.e.read(f.e.context, buffer, want);
        }
        if (got > 0) f.delivered += static_cast<uint64_t>(got);
        else f.end = got == 0 ? End::eof : End::failed;  // read is not asked again
        return got;
    };
    const icv_write_fn write = [](void *context, const unsigned char *bytes, size_t n) {
        Feed &f = *static_cast<Feed *>(context);
        if (f.e.write(f.e.context, bytes, n) != 0) return -1;
        f.e.report.bytes_written += n;
        return 0;
    };
    icv_convert_report r;
    icv_convert_stream(e.module, &e.inner, read, write, &feed, &r);
    add_report(e.report, r, base);
}

// Writes every piece in flight; false once the run has failed.
bool drain(Engine &e) {
    while (e.count > 0 && !e.failed) take_oldest(e, true);
    return !e.failed;
}

void fail_resource(Engine &e, const char *what) {
    e.report.outcome = ICV_RESOURCE_ERROR;
    e.report.error_offset = 0;
    std::snprintf(e.report.error, sizeof e.report.error, "%s", what);
    e.failed = true;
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

void reset(Slot &s, bool filled) {
    s.filled = filled;
    s.used = 0;
    s.done = s.full = false;
    s.report = icv_convert_report{};
}

void enqueue(Engine &e) {
    {
        std::lock_guard<std::mutex> l(e.lock);
        ++e.count;
        ++e.queued;
    }
    e.work.notify_one();
}

// Where the piece from start (at most to end) may end in an input read in
// place: just after its last newline, found by reading back from end a
// window at a time; 0 if there is none or a read fails.
size_t cut_in_place(Engine &e, uint64_t start, uint64_t end) {
    constexpr size_t kWindow = 4096;  // a multiple of the value size, so values stay aligned
    unsigned char window[kWindow];
    const bool text = e.inner.input == ICV_CONVERT_EUCJP;
    if (!text) end = start + (end - start) / kUnitBytes * kUnitBytes;
    for (uint64_t hi = end; hi > start;) {
        const uint64_t lo = hi - std::min<uint64_t>(kWindow, hi - start);
        const size_t n = static_cast<size_t>(hi - lo);
        if (read_in_place(e, lo, window, n) != n) return 0;
        if (text) {
            if (const void *newline = memrchr(window, '\n', n))
                return static_cast<size_t>(lo + (static_cast<const unsigned char *>(newline) - window) + 1 - start);
        } else {
            for (size_t at = n; at >= kUnitBytes; at -= kUnitBytes)
                if (value_at(window + at - kUnitBytes) == '\n') return static_cast<size_t>(lo + at - start);
        }
        hi = lo;
    }
    return 0;
}

// The pieces of an input read in place: the calling thread only finds the
// cuts and writes; the last piece is a worker's too.
void run_pieces_in_place(Engine &e) {
    const size_t n = e.slots.size();
    uint64_t start = 0;
    while (start < e.input_size || e.pool.empty()) {
        while (e.count == n && !e.failed) take_oldest(e, true);
        while (e.count > 0 && !e.failed && take_oldest(e, false)) {
        }
        if (e.failed) return;
        const uint64_t end = std::min<uint64_t>(start + e.piece_bytes, e.input_size);
        const bool last = end == e.input_size;
        const size_t cut = last ? static_cast<size_t>(end - start) : cut_in_place(e, start, end);
        // A single piece, or no place to cut: the calling thread converts the rest.
        if (cut == 0 || (last && e.pool.empty()) || (e.pool.empty() && !start_pool(e))) {
            if (drain(e)) convert_rest(e, nullptr, 0, start, End::more);
            return;
        }
        Slot &s = e.slots[(e.oldest + e.count) % n];
        if (!allocate(e, s)) return;
        s.offset = start;
        s.size = cut;
        reset(s, false);
        enqueue(e);
        start += cut;
    }
    drain(e);
}

void run_pieces(Engine &e) {
    const size_t n = e.slots.size();
    const Slot *previous = nullptr;  // the slot holding the start of the next piece
    size_t carry = 0;
    uint64_t offset = 0;
    while (true) {
        while (e.count == n && !e.failed) take_oldest(e, true);
        if (e.failed) return;
        Slot &s = e.slots[(e.oldest + e.count) % n];
        if (!allocate(e, s)) return;
        if (carry > 0) std::memmove(s.input.data(), previous->input.data() + previous->size, carry);
        s.size = carry;
        s.offset = offset;
        reset(s, true);

        End end = End::more;
        while (s.size < e.piece_bytes) {
            const ssize_t got = e.read(e.context, s.input.data() + s.size, e.piece_bytes - s.size);
            if (got <= 0) {
                end = got == 0 ? End::eof : End::failed;
                break;
            }
            s.size += static_cast<size_t>(got);
            // Output keeps flowing while the input trickles in.
            while (e.count > 0 && !e.failed && take_oldest(e, false)) {
            }
            if (e.failed) return;
        }
        const size_t cut = end == End::more ? last_cut(s, e.inner.input) : 0;
        if (cut == 0 || (e.pool.empty() && !start_pool(e))) {
            if (drain(e)) convert_rest(e, s.input.data(), s.size, s.offset, end);
            return;
        }
        carry = s.size - cut;
        s.size = cut;
        offset += cut;
        previous = &s;
        enqueue(e);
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
    if (e.workers == 1) {
        convert_rest(e, nullptr, 0, 0, End::more);
    } else {
        // A slot for each worker and a few more, so that one worker held up
        // (a slow piece, a busy CPU) does not leave the others idle.
        e.slots.resize(e.workers + std::min(e.workers, 8u));
        const RunBufferSizes run = run_buffer_sizes(e.piece);
        const size_t slot = (e.read_at == nullptr ? e.piece_bytes : 0) + slot_output_bytes(e.piece_bytes);
        const size_t worker = run.units + run.output + run.text;
        e.region.reserve(e.slots.size() * (slot + 2 * Region::kAlign) + e.workers * (worker + 3 * Region::kAlign));
        if (e.read_at != nullptr) run_pieces_in_place(e);
        else run_pieces(e);
        halt(e);
        for (std::thread &t : e.pool)
            if (t.joinable()) t.join();
    }
    report = e.report;
    return report.outcome;
}

}  // namespace icv_front
