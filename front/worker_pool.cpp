// The pool of workers: each takes the oldest queued piece, converts it with
// the one-worker run into its slot's output, and marks it done.
#include <algorithm>
#include <cstring>
#include <new>

#include "front/engine.h"

namespace icv_front {
namespace {

// Gives the slot a spill, if one is spare.
void take_spill(Engine &e, Slot &s) {
    std::lock_guard<std::mutex> l(e.lock);
    if (e.spare.empty()) return;
    s.spill = e.spare.back();
    e.spare.pop_back();
}

// The worker's write: into its slot, then its spill, waiting for the
// writer when both are full.
int append_output(Engine &e, Slot &s, const unsigned char *data, size_t size) {
    if (s.spilled > 0 || size > s.output.size() - s.used) {
        if (s.spill == nullptr) take_spill(e, s);
        if (s.spill != nullptr && size <= e.spill_bytes - s.spilled) {
            std::memcpy(s.spill + s.spilled, data, size);
            s.spilled += size;
            return 0;
        }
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
        if (f.s.filled) {
            std::memcpy(buffer, f.s.input.data() + f.pos, size);
        } else if (size > 0) {
            size = std::min(size, to_read_end(f.e, f.s.offset + f.pos));
            bool ended = false;
            size = read_in_place(f.e, f.s.offset + f.pos, buffer, size, &ended);
            if (size == 0) {
                if (!ended) return -1;  // ends the piece, and so the run, in a read failure
                f.s.ended = true;       // the input ends here (it was cut short while read)
                return 0;
            }
        }
        f.pos += size;
        return static_cast<ssize_t>(size);
    };
    const icv_write_fn write = [](void *context, const unsigned char *data, size_t size) {
        Feed &f = *static_cast<Feed *>(context);
        return append_output(f.e, f.s, data, size);
    };
    // A piece ends just after a newline, where the input goes on, unless
    // the input ended within it.
    convert_one_worker(kept, *e.module, e.piece, read, write, &feed, s.report, &s.ended);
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
        give_run_buffers(e, kept, e.piece);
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

}  // namespace

void give_run_buffers(Engine &e, RunBuffers &kept, const icv_convert_options &options) {
    const RunBufferSizes sizes = run_buffer_sizes(options);
    e.region.give(kept.units, sizes.units);
    e.region.give(kept.output, sizes.output);
    if (sizes.text > 0) e.region.give(kept.text, sizes.text);
    if (sizes.encoded > 0) e.region.give(kept.encoded, sizes.encoded);
}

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

void enqueue(Engine &e) {
    {
        std::lock_guard<std::mutex> l(e.lock);
        ++e.count;
        ++e.queued;
    }
    e.work.notify_one();
}

void stop_pool(Engine &e) {
    {
        std::lock_guard<std::mutex> l(e.lock);
        e.stop = true;
    }
    e.work.notify_all();
    e.drained.notify_all();
    for (std::thread &t : e.pool)
        if (t.joinable()) t.join();
}

}  // namespace icv_front
