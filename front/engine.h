// The parallel engine's state and the jobs of its files.
//
// The calling thread takes the input piece by piece from a source
// (piece_sources.cpp: read ahead into a ring of slots, or read in place),
// each piece ending just after a newline, and queues it for a fixed pool
// of workers (worker_pool.cpp), each converting its piece with the
// one-worker run. Between pieces the calling thread writes the pieces'
// output, oldest first (piece_writer.cpp). Since nothing crosses a newline,
// the pieces' output joined is the one-worker output, their counts summed
// are its counts, and the first failing piece holds its failure, at the
// piece's offset in the stream. Later pieces are then discarded and no more
// input is read. What the source cannot cut (the last slot of the input, a
// failed read, a slot filled without a newline) is converted with the rest
// of the stream on the calling thread (parallel_convert.cpp), and so is a
// line whose read paused before its newline.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "front/engine_region.h"
#include "wuk-iconv/icv_convert_types.h"
#include "wuk-iconv/icv_host.h"
#include "front/one_worker.h"
#include "front/run.h"

namespace icv_front {

// How the input read into a slot ended: room used up, the end of the
// input, a failed read; or, for a run on the calling thread, the end of a
// piece, just after a newline, where the input goes on.
enum class End { more, eof, failed, piece };

struct Slot {
    RawBytes input;
    size_t size = 0;      // input bytes of the piece
    uint64_t offset = 0;  // stream offset of input[0]
    RawBytes output;
    size_t used = 0;      // output bytes held
    unsigned char *spill = nullptr;  // output beyond `output`, after it: one of the engine's spills
    size_t spilled = 0;              // bytes held there
    bool done = false;    // the worker has finished the piece
    bool full = false;    // the worker waits for its output to be taken
    bool filled = false;  // input[0..size) holds the piece; else the worker's run reads it in place
    bool ended = false;   // read in place, the input ended within the piece: the run ends with it
    icv_convert_report report{};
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
    size_t grid = 1;          // the bytes one worker asks of each read
    uint64_t taken = 0;       // the bytes read returned

    Region region;  // the slots' and workers' buffers: declared before them, so freed after
    RunBuffers caller;  // the buffers of what the calling thread converts, from the region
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
    size_t spill_bytes = 0;                // a spill's size: the most a piece's output can exceed its slot
    std::vector<RawBytes> spills;          // the spills, from the region
    std::vector<unsigned char *> spare;    // those no slot holds (under lock)

    icv_convert_report report{};
    bool failed = false;  // the run is over (mostly by a failure, which the report holds): nothing more is written
};

// A slot's output buffer: twice its input, the output of ordinary text.
inline size_t slot_output_bytes(size_t piece_bytes) { return 2 * piece_bytes + 64; }

// Output beyond that (hex forms, twelve bytes a byte) spills into a buffer
// of this size, so that the worker goes on rather than wait for its piece
// to be the oldest. There are as many spills as slots; their pages are
// touched only by output that needs them.
inline size_t slot_spill_bytes(size_t piece_bytes) {
    const size_t most = kMaxOutputPerInputByte * piece_bytes;
    return most > slot_output_bytes(piece_bytes) ? most - slot_output_bytes(piece_bytes) : 0;
}

// worker_pool.cpp
// Gives a run under `options` its buffers from the region (under lock;
// throws std::bad_alloc as RawBytes does).
void give_run_buffers(Engine &e, RunBuffers &kept, const icv_convert_options &options);
// Starts the pool; false when not even one thread starts.
bool start_pool(Engine &e);
// Queues the slot after those in flight for a worker.
void enqueue(Engine &e);
// Stops the pool and joins it.
void stop_pool(Engine &e);

// piece_writer.cpp
// Adds a piece's report, from stream offset base, to the run's.
void add_report(icv_convert_report &total, const icv_convert_report &piece, uint64_t base);
// Writes what the oldest piece holds once it is done or full (waiting for
// that when `wait`); a piece done is added to the report and its slot
// freed. Returns whether it took anything.
bool take_oldest(Engine &e, bool wait);
// Writes every piece in flight; false once the run has failed.
bool drain(Engine &e);
void fail_resource(Engine &e, const char *what);

// Reads in place are cut where one worker's reads of the input in order
// end (every `grid` bytes), so that a failure stops them where it stops
// that worker: the bytes from offset to there.
inline size_t to_read_end(const Engine &e, uint64_t offset) { return e.grid - static_cast<size_t>(offset % e.grid); }

// Where one worker reading in place stops when the run fails with reads up
// to `end`: at the end of its read that held the failure (or at the end of
// the input, if that comes first); at the failed read itself.
uint64_t one_worker_stop(const Engine &e, uint64_t end, int outcome);

// piece_sources.cpp
// Reads size bytes at offset through read_at; returns how many it got
// before a failure or the input's end (then *ended, when given, is set).
size_t read_in_place(const Engine &e, uint64_t offset, unsigned char *buffer, size_t size, bool *ended = nullptr);

}  // namespace icv_front
