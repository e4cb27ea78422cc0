// Several workers give what one gives: for random text and process code
// with every kind of fault, and for edict with faults planted in it, under
// every option that changes the result, the output and the whole report of
// a parallel run equal those of one worker, with pieces from one byte up so
// that faults, tails and hex forms land at every piece edge. Also: the
// callbacks stay on the calling thread, progress follows the output, and a
// failed read or write ends the run as it ends one worker's.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/front_end_inputs.h"
#include "wuk-iconv/icv_convert.h"
#include "tests/support/loaded_module.h"
#include "tests/support/memory_stream.h"
#include "front/parallel_convert.h"
#include "wuk-iconv/wuk_iconv.h"

namespace {

// jobs workers with pieces of at most `piece` bytes (0: icv_convert_stream
// and its own pieces); reads of at most `read` bytes (0: all at once),
// through read_at when in_place.
StreamResult run(const std::string &input, int form, const Mode &mode, unsigned jobs, size_t piece,
                 size_t read = 0, bool in_place = false) {
    icv_convert_options o = options_for(form, mode);
    o.jobs = jobs;
    return convert_in_memory(input, o, read ? read : SIZE_MAX, piece, in_place);
}

constexpr size_t kPieces[] = {1, 2, 3, 4, 5, 8, 13, 32};
constexpr unsigned kJobs[] = {2, 5};

void check_every_piece(const std::string &input, int form, const Mode &mode, const std::string &what) {
    const StreamResult want = run(input, form, mode, 1, 0);
    for (size_t piece : kPieces)
        for (unsigned jobs : kJobs)
            for (bool in_place : {false, true}) {
                const StreamResult got = run(input, form, mode, jobs, piece, 1 + piece % 3, in_place);
                expect_equal(got, want,
                             what + ", flags " + std::to_string(mode.flags) + (mode.string_mode ? " string" : "") + (mode.input_ends ? " ending the input" : "") +
                                 ", pieces of " + std::to_string(piece) + ", " + std::to_string(jobs) + " workers" +
                                 (in_place ? ", read in place" : ""));
                if (::testing::Test::HasFatalFailure()) return;
            }
}

constexpr Rounds kRandomRounds[] = {{ICV_CONVERT_EUCJP, 1812, 25}, {ICV_CONVERT_WCHAR, 2181, 25}};

TEST(ParallelProperty, RandomInputEveryPieceEdge) {
    for_every_round(kRandomRounds, random_lines, Modes::all, check_every_piece);
}

TEST(ParallelProperty, EdictWithPlantedFaults) {
    std::string text, faulty;
    if (!edict_with_faults(text, faulty)) GTEST_SKIP() << kEdictPath << " is absent (Debian package edict)";
    const Mode modes[] = {kModes[0], kModes[2], kModes[3], kModes[5], kModes[8], kModes[10], kModes[11]};
    struct Way {
        size_t piece;
        unsigned jobs;
        bool in_place;
    };
    const Way ways[] = {{64, 3, false}, {1000, 8, false}, {4096, 0, false}, {0, 4, false},
                        {64, 3, true},  {5000, 8, true},  {0, 1, true},      {0, 4, true}};
    for (const std::string *input : {&text, &faulty})
        for (const Mode &mode : modes) {
            const StreamResult want = run(*input, ICV_CONVERT_EUCJP, mode, 1, 0, 4093);
            for (const Way &way : ways) {
                const size_t piece = way.piece;
                const StreamResult got = run(*input, ICV_CONVERT_EUCJP, mode, way.jobs, piece, 777, way.in_place);
                expect_equal(got, want, std::string(input == &text ? "edict" : "faulty edict") + ", flags " +
                                            std::to_string(mode.flags) + ", pieces of " + std::to_string(piece));
                if (HasFatalFailure()) return;
            }
        }
}

// Output of hex forms, twelve bytes a byte, overflows every slot's buffer:
// it spills, and where a write is larger than the spill (an output buffer
// option beyond the defaults) the worker waits for the writer; nothing is
// lost or reordered.
TEST(ParallelProperty, HexFormsBeyondTheOutputBuffers) {
    const std::string input = invalid_dense_lines(5);
    const Mode hex{FLAG_ILLEGAL_REPLACE_HEX, false};
    const StreamResult want = run(input, ICV_CONVERT_EUCJP, hex, 1, 0);
    ASSERT_EQ(want.report.outcome, ICV_CONVERTED);
    expect_equal(run(input, ICV_CONVERT_EUCJP, hex, 6, 0), want, "default pieces");
    expect_equal(run(input, ICV_CONVERT_EUCJP, hex, 3, 5000, 3000), want, "pieces of 5000");
    icv_convert_options large;
    icv_convert_default_options(&large);
    large.flags = FLAG_ILLEGAL_REPLACE_HEX;
    large.jobs = 3;
    large.output_size = 1 << 20;
    const StreamResult waits = convert_in_memory(input, large, 3000, 5000);
    expect_equal(waits, want, "writes larger than the spill");
}

// A stream that checks how the engine uses it: every callback on the
// thread that started the run, no read after the end, progress never ahead
// of the output.
struct CheckedStream {
    const std::string &input;
    size_t read_piece;
    bool fail_at_end = false;           // the last read fails instead of ending
    size_t write_budget = SIZE_MAX;     // bytes written before write fails
    size_t parallel_piece = 0;          // set: the engine with pieces of this size
    std::thread::id caller = std::this_thread::get_id();
    size_t pos = 0;
    bool ended = false;
    bool write_failed = false;
    std::string out;
    std::vector<std::pair<uint64_t, size_t>> progress;  // (input done, output then)
    std::string fault;

    StreamResult run(const icv_convert_options &o) {
        const icv_read_fn read = [](void *context, unsigned char *buffer, size_t size) -> ssize_t {
            CheckedStream &s = *static_cast<CheckedStream *>(context);
            s.check("read");
            if (s.ended) s.fault = "read after the end";
            const size_t n = std::min({size, s.read_piece, s.input.size() - s.pos});
            if (n == 0) {
                s.ended = true;
                return s.fail_at_end ? -1 : 0;
            }
            std::memcpy(buffer, s.input.data() + s.pos, n);
            s.pos += n;
            return static_cast<ssize_t>(n);
        };
        const icv_write_fn write = [](void *context, const unsigned char *data, size_t size) {
            CheckedStream &s = *static_cast<CheckedStream *>(context);
            s.check("write");
            if (size == 0) s.fault = "an empty write";
            if (s.write_failed) s.fault = "write after a failed write";
            if (size > s.write_budget) {
                s.write_failed = true;
                return -1;
            }
            s.write_budget -= size;
            s.out.append(reinterpret_cast<const char *>(data), size);
            return 0;
        };
        icv_convert_options options = o;
        options.progress = [](void *context, uint64_t done) {
            CheckedStream &s = *static_cast<CheckedStream *>(context);
            s.check("progress");
            if (!s.progress.empty() && done < s.progress.back().first) s.fault = "progress went back";
            s.progress.emplace_back(done, s.out.size());
        };
        StreamResult r;
        if (parallel_piece != 0)
            icv_front::convert_in_parallel(loaded_module(), options, read, write, this, r.report, parallel_piece);
        else
            icv_convert_stream(&loaded_module(), &options, read, write, this, &r.report);
        r.out = out;
        return r;
    }
    void check(const char *what) {
        if (std::this_thread::get_id() != caller) fault = std::string(what) + " called from another thread";
    }
};

// Progress names input whose output is all written: at each newline it
// reports, the output so far is exactly one worker's output of the input
// up to there. At the end it is the whole input.
TEST(Parallel, ProgressCountsWhatHasBeenWritten) {
    std::string text, faulty;
    if (!edict_with_faults(text, faulty)) GTEST_SKIP() << kEdictPath << " is absent (Debian package edict)";
    std::string input;
    for (int i = 0; i < 8; ++i) input += text;
    for (unsigned jobs : {1u, 4u}) {
        CheckedStream s{input, 10000};
        if (jobs > 1) s.parallel_piece = 4096;
        const StreamResult r = s.run(options_for(ICV_CONVERT_EUCJP, FLAG_ILLEGAL_REPLACE_HEX, jobs));
        ASSERT_EQ(s.fault, "");
        ASSERT_EQ(r.report.outcome, ICV_CONVERTED);
        ASSERT_FALSE(s.progress.empty());
        EXPECT_EQ(s.progress.back().first, input.size());
        size_t checked = 0;
        for (const auto &[done, written] : s.progress) {
            if (done == 0 || input[done - 1] != '\n' || checked++ % 4 != 0) continue;
            const StreamResult prefix = run(input.substr(0, done), ICV_CONVERT_EUCJP, {FLAG_ILLEGAL_REPLACE_HEX, false}, 1, 0);
            ASSERT_EQ(written, prefix.out.size()) << "progress at " << done << ", " << jobs << " workers";
            ASSERT_EQ(r.out.compare(0, written, prefix.out), 0);
        }
        if (jobs > 1) EXPECT_GT(checked, 20u);
    }
}

// A read that fails: everything read before it is converted and written
// as one worker does (but for a character or hex form it would complete),
// and the run reports the read failure, not an error of later input.
// Mend: with reads that fill a slot whole, the failure lands while a slot
// is being filled (read ahead, the pool running), which short reads of 50
// bytes into pieces of 64 never reach.
TEST(Parallel, ReadFailureEndsTheRunAsOneWorkers) {
    std::mt19937 rng(99);
    struct Way {
        size_t read, piece;
    };
    const Way ways[] = {{50, 64}, {SIZE_MAX, 64}, {SIZE_MAX, 1000}, {700, 256}};
    for (int round = 0; round < 40; ++round) {
        std::string input;
        for (int i = 0; i < 20; ++i) input += random_lines(rng, ICV_CONVERT_EUCJP);
        const uint32_t flags = FLAG_ILLEGAL_REPLACE_HEX | FLAG_REPLACE_INVALID;
        for (const Way &way : ways) {
            CheckedStream one{input, way.read, true};
            const StreamResult want = one.run(options_for(ICV_CONVERT_EUCJP, flags, 1));
            for (unsigned jobs : {2u, 4u}) {
                CheckedStream many{input, way.read, true};
                many.parallel_piece = way.piece;
                const StreamResult failed = many.run(options_for(ICV_CONVERT_EUCJP, flags, jobs));
                ASSERT_EQ(many.fault, "");
                expect_equal(failed, want, "round " + std::to_string(round) + ", reads of " + std::to_string(way.read) +
                                               ", pieces of " + std::to_string(way.piece));
                ASSERT_EQ(failed.report.outcome, ICV_READ_ERROR);
            }
        }
    }
}

// A read that fails at some offset, read ahead or in place, in a piece or
// in the window read to find a cut: the run ends there as one worker
// reading the stream up to that offset and failing ends, with the same
// output and counts, and stops its reads in place where that one does.
TEST(Parallel, FailedReadInPlaceEndsTheRunThere) {
    std::string text, faulty;
    if (!edict_with_faults(text, faulty)) GTEST_SKIP() << kEdictPath << " is absent (Debian package edict)";
    std::string input;
    for (int i = 0; i < 4; ++i) input += text;
    struct Failing {
        const std::string &input;
        size_t fails_at;
        size_t pos = 0;
        std::string out;
    };
    for (size_t fails_at : {size_t{0}, size_t{100}, size_t{70000}, size_t{4096 * 9 + 1}, input.size() - 3}) {
        const icv_write_fn write = [](void *context, const unsigned char *data, size_t size) {
            static_cast<Failing *>(context)->out.append(reinterpret_cast<const char *>(data), size);
            return 0;
        };
        // One worker reading the stream, failing at the offset.
        Failing one{input, fails_at};
        const icv_read_fn read = [](void *context, unsigned char *buffer, size_t size) -> ssize_t {
            Failing &f = *static_cast<Failing *>(context);
            const size_t n = std::min(size, f.fails_at - f.pos);
            if (n == 0) return -1;
            std::memcpy(buffer, f.input.data() + f.pos, n);
            f.pos += n;
            return static_cast<ssize_t>(n);
        };
        icv_convert_options o = options_for(ICV_CONVERT_EUCJP, FLAG_ILLEGAL_REPLACE_HEX, 1);
        StreamResult want;
        icv_convert_stream(&loaded_module(), &o, read, write, &one, &want.report);
        want.out = one.out;
        ASSERT_EQ(want.report.outcome, ICV_READ_ERROR);

        // Several workers, the input read in place or read ahead; pieces
        // of the engine's own size and small ones.
        for (unsigned jobs : {2u, 4u})
            for (bool in_place : {false, true})
                for (size_t piece : {size_t{0}, size_t{8192}}) {
                    Failing many{input, fails_at};
                    o.jobs = jobs;
                    o.input_size = in_place ? input.size() : 0;
                    o.read_at = nullptr;
                    if (in_place)
                        o.read_at = [](void *context, uint64_t offset, unsigned char *buffer, size_t size) -> ssize_t {
                            const Failing &f = *static_cast<const Failing *>(context);
                            if (offset >= f.fails_at) return -1;
                            const size_t n = std::min<size_t>(size, f.fails_at - offset);
                            std::memcpy(buffer, f.input.data() + offset, n);
                            return static_cast<ssize_t>(n);
                        };
                    StreamResult got;
                    if (piece == 0) icv_convert_stream(&loaded_module(), &o, read, write, &many, &got.report);
                    else icv_front::convert_in_parallel(loaded_module(), o, read, write, &many, got.report, piece);
                    got.out = many.out;
                    expect_equal(got, want, "a read failing at " + std::to_string(fails_at) + ", " + std::to_string(jobs) +
                                                " workers" + (in_place ? ", in place" : "") + ", pieces of " + std::to_string(piece));
                    if (in_place) EXPECT_EQ(got.report.input_read, want.report.input_read) << fails_at;
                    if (HasFatalFailure()) return;
                }
    }
}

// A write that fails: no write after it, what was written is a prefix of
// the whole output, and the run reports the write failure.
TEST(Parallel, WriteFailureStopsTheOutput) {
    std::string text, faulty;
    if (!edict_with_faults(text, faulty)) GTEST_SKIP() << kEdictPath << " is absent (Debian package edict)";
    std::string input;
    for (int i = 0; i < 16; ++i) input += text;
    const StreamResult whole = run(input, ICV_CONVERT_EUCJP, kModes[0], 1, 0);
    for (size_t budget : {size_t{0}, size_t{1000}, size_t{300000}, whole.out.size() / 2}) {
        CheckedStream s{input, 65536};
        s.write_budget = budget;
        const StreamResult r = s.run(options_for(ICV_CONVERT_EUCJP, 0, 4));
        ASSERT_EQ(s.fault, "");
        EXPECT_EQ(r.report.outcome, ICV_WRITE_ERROR) << budget;
        EXPECT_LE(r.out.size(), budget);
        EXPECT_EQ(r.report.bytes_written, r.out.size());
        EXPECT_EQ(whole.out.compare(0, r.out.size(), r.out), 0);
        // Mend: the counts differed from one worker's and took in output
        // never written. After a write failure none are reported, under
        // every number of workers.
        for (unsigned jobs : {1u, 4u}) {
            CheckedStream t{input, 65536};
            t.write_budget = budget;
            const icv_convert_report c = t.run(options_for(ICV_CONVERT_EUCJP, 0, jobs)).report;
            EXPECT_EQ(c.outcome, ICV_WRITE_ERROR);
            EXPECT_EQ(c.characters, 0u) << jobs << " workers, " << budget;
            EXPECT_EQ(c.irreversible, 0u) << jobs << " workers, " << budget;
            EXPECT_EQ(c.invalid_text_bytes, 0u) << jobs << " workers, " << budget;
        }
    }
}

// The first failure ends the run: the output is everything before it, the
// message and offset are those of one worker, however far the others got.
TEST(Parallel, FirstFailureWinsWhereverItLies) {
    std::string text, faulty;
    if (!edict_with_faults(text, faulty)) GTEST_SKIP() << kEdictPath << " is absent (Debian package edict)";
    std::string input;
    for (int i = 0; i < 12; ++i) input += text;
    for (size_t at : {size_t{0}, text.size() + 1, 5 * text.size(), input.size() - 1}) {
        std::string bad = input;
        const size_t line = at == 0 ? 0 : bad.rfind('\n', at) + 1;
        bad.insert(line, "\xFF");            // the first failure
        bad.insert(bad.size() - 1, "\xA0");  // a later one, never reported
        const StreamResult want = run(bad, ICV_CONVERT_EUCJP, kModes[0], 1, 0);
        ASSERT_EQ(want.report.outcome, ICV_CONVERSION_ERROR);
        for (unsigned jobs : {2u, 8u}) expect_equal(run(bad, ICV_CONVERT_EUCJP, kModes[0], jobs, 0), want, "fault at " + std::to_string(at));
    }
}

// One endless line: no place to cut, converted as one worker would.
TEST(Parallel, NoNewlineMeansNoCut) {
    std::string input(1 << 20, 'a');
    input += "\xA4\xA2\xA4";  // an incomplete tail
    const Mode replace{FLAG_REPLACE_INVALID, false};
    const StreamResult want = run(input, ICV_CONVERT_EUCJP, replace, 1, 0);
    EXPECT_EQ(want.report.incomplete_tails, 1u);
    expect_equal(run(input, ICV_CONVERT_EUCJP, replace, 4, 0), want, "one line");
    expect_equal(run("x\n" + input, ICV_CONVERT_EUCJP, replace, 4, 1000),
                 run("x\n" + input, ICV_CONVERT_EUCJP, replace, 1, 0), "one short line, then an endless one");
}

// Mend: reading ahead filled a slot before converting anything, so a slow
// pipe (a line now and then) showed nothing until the slot filled, a fault
// in the first line was reported late, and the reads went on past it
// (opening files one worker never reaches). Input arriving a line per read:
// at every read, as many reads have been made and as much output written
// as with one worker, and a failing line stops the reads as it does there.
// Mend: a pause within a line (`prompt: `, then the answer) held what had
// arrived until its newline came. Each chunk arrives by itself, and the
// output is compared at every read.
TEST(ParallelProperty, WhatHasArrivedIsWrittenBeforeTheNextRead) {
    struct Trickle {
        std::vector<std::string> chunks;
        bool text;
        size_t next = 0, pos = 0;
        std::string out;
        std::vector<size_t> written_at_read;  // the output's size at those reads
    };
    const icv_read_fn read = [](void *context, unsigned char *buffer, size_t size) -> ssize_t {
        Trickle &t = *static_cast<Trickle *>(context);
        if (t.pos == 0) t.written_at_read.push_back(t.out.size());
        if (t.next == t.chunks.size()) return 0;
        const std::string &chunk = t.chunks[t.next];
        const size_t n = std::min(size, chunk.size() - t.pos);
        std::memcpy(buffer, chunk.data() + t.pos, n);
        t.pos += n;
        if (t.pos == chunk.size()) t.next++, t.pos = 0;
        return static_cast<ssize_t>(n);
    };
    const icv_write_fn write = [](void *context, const unsigned char *data, size_t size) {
        static_cast<Trickle *>(context)->out.append(reinterpret_cast<const char *>(data), size);
        return 0;
    };
    // More than a piece at once, so that the pool starts, then a trickle.
    std::string burst;
    for (int i = 0; burst.size() < 300 * 1024; ++i) burst += "burst " + std::to_string(i) + " \xA4\xA2\n";
    const auto value = [](uint32_t v) { return std::string(reinterpret_cast<const char *>(&v), 4); };
    struct Case {
        const char *name;
        int form;
        uint32_t flags;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"text", ICV_CONVERT_EUCJP, 0, {"hello\n", "\xA4\xA2\xA4\xA4\n", "world\n", "\n", "end\n"}},
        {"text after a burst", ICV_CONVERT_EUCJP, 0, {burst, "hello\n", "wor", "ld\n", "\xA4\xA2\n"}},
        {"a prompt", ICV_CONVERT_EUCJP, 0, {"prompt: ", "answer\n", "next: ", "\xA4", "\xA2", "\n"}},
        {"a prompt after a burst", ICV_CONVERT_EUCJP, FLAG_ILLEGAL_REPLACE_HEX,
         {burst, "prompt: ", "IL", "--A0 \xFF", "answer\nmore", " of it\n", burst, "tail"}},
        {"a prompt after a burst, a fault", ICV_CONVERT_EUCJP, 0, {burst, "prompt: ", "a\xA0", "never\n", "read\n"}},
        {"process code, a prompt after a burst", ICV_CONVERT_WCHAR, 0,
         {burst.substr(0, 300 * 1024) , value('p') + value(':'), value('a').substr(0, 3), value('a').substr(3) + value('\n') + value('b'), value('\n')}},
        {"text after a burst, a fault", ICV_CONVERT_EUCJP, 0, {burst, "ok\n", "b\xA0z\n", "never\n", "read\n"}},
        {"text, a fault in the first line", ICV_CONVERT_EUCJP, 0, {"a\xFF\n", "never\n", "read\n"}},
        {"text, a fault in a later line", ICV_CONVERT_EUCJP, 0, {"ok\n", "b\xA0z\n", "never\n"}},
        {"text, hex forms", ICV_CONVERT_EUCJP, FLAG_ILLEGAL_REPLACE_HEX, {"a\xFF\n", "IL--\n", "\xFF\xFF\n"}},
        {"process code", ICV_CONVERT_WCHAR, 0, {value('a') + value('\n'), value(0x30002422) + value('\n'), value('\n')}},
        {"process code, an illegal value", ICV_CONVERT_WCHAR, 0,
         {value('a') + value('\n'), value(0x40000080) + value('\n'), value('b') + value('\n')}},
    };
    for (const Case &c : cases) {
        Trickle want{c.lines, c.form == ICV_CONVERT_EUCJP};
        icv_convert_options o = options_for(c.form, c.flags, 1);
        icv_convert_report one;
        icv_convert_stream(&loaded_module(), &o, read, write, &want, &one);
        for (unsigned jobs : {2u, 5u}) {
            Trickle got{c.lines, c.form == ICV_CONVERT_EUCJP};
            o.jobs = jobs;
            icv_convert_report many;
            icv_convert_stream(&loaded_module(), &o, read, write, &got, &many);
            const std::string what = std::string(c.name) + ", " + std::to_string(jobs) + " workers";
            EXPECT_EQ(got.out, want.out) << what;
            EXPECT_EQ(got.written_at_read, want.written_at_read) << what;
            if (one.outcome == ICV_CONVERTED) EXPECT_EQ(want.next, c.lines.size()) << what;
            EXPECT_EQ(many.outcome, one.outcome) << what;
            EXPECT_EQ(many.error_offset, one.error_offset) << what;
        }
    }
}

// Mend: the size of an input read in place was trusted, so a file whose
// size reads 0 (binfmt_misc, configfs, FUSE) converted to nothing, and one
// that grew while converted lost what was appended, with status 0. The
// size is a hint: read_at is read on until it returns 0, wherever that
// lies, and the run ends there under every number of workers, as one
// worker reading the stream ends.
TEST(Parallel, ReadInPlaceGoesOnToWhereTheInputEnds) {
    std::mt19937 rng(7);
    std::string input;
    for (int i = 0; i < 60; ++i) input += random_lines(rng, ICV_CONVERT_EUCJP);
    input += "no newline at the end \xA4";
    struct Hinted {
        const std::string &input;
        size_t ends_at;  // where read_at returns 0
        size_t workers_end = SIZE_MAX;  // where it returns 0 to the workers
        std::string out;
        std::thread::id caller = std::this_thread::get_id();
    };
    const icv_read_at_fn read_at = [](void *context, uint64_t offset, unsigned char *buffer, size_t size) -> ssize_t {
        const Hinted &f = *static_cast<const Hinted *>(context);
        const size_t end = std::this_thread::get_id() == f.caller ? f.ends_at : std::min(f.ends_at, f.workers_end);
        if (offset >= end) return 0;
        const size_t n = std::min<size_t>({size, end - offset, 999});
        std::memcpy(buffer, f.input.data() + offset, n);
        return static_cast<ssize_t>(n);
    };
    const icv_write_fn write = [](void *context, const unsigned char *data, size_t size) {
        static_cast<Hinted *>(context)->out.append(reinterpret_cast<const char *>(data), size);
        return 0;
    };
    const size_t all = input.size();
    struct Case {
        const char *name;
        uint64_t size;   // the input_size given
        size_t ends_at;  // the input's real end
    };
    const Case cases[] = {
        {"a size of 0", 0, all},
        {"a size of 1", 1, all},
        {"grown past its size", all / 2, all},
        {"grown by a byte", all - 1, all},
        {"as large as its size", all, all},
        {"cut short before its size", all, all / 2 + 3},
        {"empty, with a size", all, 0},
    };
    for (const Case &c : cases) {
        const std::string real = input.substr(0, c.ends_at);
        const StreamResult want = run(real, ICV_CONVERT_EUCJP, {FLAG_ILLEGAL_REPLACE_HEX, false}, 1, 0);
        for (unsigned jobs : {1u, 2u, 4u})
            for (size_t piece : {size_t{0}, size_t{64}, size_t{4096}}) {
                Hinted f{input, c.ends_at};
                icv_convert_options o = options_for(ICV_CONVERT_EUCJP, FLAG_ILLEGAL_REPLACE_HEX, jobs);
                o.read_at = read_at;
                o.input_size = c.size;
                StreamResult got;
                if (piece == 0) icv_convert_stream(&loaded_module(), &o, nullptr, write, &f, &got.report);
                else icv_front::convert_in_parallel(loaded_module(), o, nullptr, write, &f, got.report, piece);
                got.out = f.out;
                expect_equal(got, want, std::string(c.name) + ", " + std::to_string(jobs) + " workers, pieces of " +
                                            std::to_string(piece));
                if (HasFatalFailure()) return;
            }
    }
    // Cut short after the pieces were cut, as the workers read them: the
    // run ends where the input did, as one worker's reading it then ends.
    // (Pieces longer than the lines: the calling thread, which sees the
    // input whole here, converts no stretch without a newline.)
    const size_t cut = all / 2 + 3;
    const StreamResult want = run(input.substr(0, cut), ICV_CONVERT_EUCJP, {FLAG_ILLEGAL_REPLACE_HEX, false}, 1, 0);
    for (unsigned jobs : {2u, 4u})
        for (size_t piece : {size_t{700}, size_t{1500}}) {
            Hinted f{input, all, cut};
            icv_convert_options o = options_for(ICV_CONVERT_EUCJP, FLAG_ILLEGAL_REPLACE_HEX, jobs);
            o.read_at = read_at;
            o.input_size = all;
            StreamResult got;
            icv_front::convert_in_parallel(loaded_module(), o, nullptr, write, &f, got.report, piece);
            got.out = f.out;
            expect_equal(got, want, "cut short under the workers, " + std::to_string(jobs) + " workers, pieces of " +
                                        std::to_string(piece));
        }
}

// Mend: a worker whose output (hex forms, twelve bytes a byte) outgrew its
// slot waited until its piece was the oldest, which serialised the pool.
// Here the worker of the first piece is held in its first read until the
// worker of the second has read all of that piece, which it does only if
// its output can spill; without that it waits for the first piece, and the
// hold gives up (after 20 s) and fails the test.
TEST(Parallel, OutputBeyondItsSlotDoesNotWaitForTheOldestPiece) {
    std::string input;
    while (input.size() < 3 * icv_front::kDefaultPieceBytes) input += std::string(120, '\xFF') + "\n";
    struct Held {
        const std::string &input;
        std::thread::id caller = std::this_thread::get_id();
        std::mutex lock;
        std::condition_variable changed;
        bool second_read = false;  // a worker read the end of the second piece
        bool gave_up = false;
        std::string out;
    } held{input};
    const icv_read_at_fn read_at = [](void *context, uint64_t offset, unsigned char *buffer, size_t size) -> ssize_t {
        Held &h = *static_cast<Held *>(context);
        constexpr uint64_t kPiece = icv_front::kDefaultPieceBytes;
        if (std::this_thread::get_id() != h.caller) {
            std::unique_lock<std::mutex> l(h.lock);
            if (offset == 0) {
                if (!h.changed.wait_for(l, std::chrono::seconds(20), [&] { return h.second_read; })) h.gave_up = true;
            } else if (offset + size >= 2 * kPiece - 4096 && offset < 2 * kPiece) {
                h.second_read = true;
                h.changed.notify_all();
            }
        }
        if (offset >= h.input.size()) return 0;
        const size_t n = std::min<size_t>(size, h.input.size() - offset);
        std::memcpy(buffer, h.input.data() + offset, n);
        return static_cast<ssize_t>(n);
    };
    const icv_write_fn write = [](void *context, const unsigned char *data, size_t size) {
        static_cast<Held *>(context)->out.append(reinterpret_cast<const char *>(data), size);
        return 0;
    };
    icv_convert_options o = options_for(ICV_CONVERT_EUCJP, FLAG_ILLEGAL_REPLACE_HEX, 2);
    o.read_at = read_at;
    o.input_size = input.size();
    icv_convert_report r;
    icv_convert_stream(&loaded_module(), &o, nullptr, write, &held, &r);
    EXPECT_FALSE(held.gave_up) << "the second piece's worker waited for the first piece";
    const StreamResult want = run(input, ICV_CONVERT_EUCJP, {FLAG_ILLEGAL_REPLACE_HEX, false}, 1, 0);
    EXPECT_EQ(r.outcome, ICV_CONVERTED);
    EXPECT_EQ(held.out, want.out);
}

// Mend: several workers read up to 2 MB of the caller's input before the
// run refused its options, where one worker reads nothing. Now no run
// reads before refusing them.
TEST(Parallel, RefusedOptionsAreRefusedBeforeAnyRead) {
    struct Counted {
        int reads = 0;
    };
    const icv_read_fn read = [](void *context, unsigned char *buffer, size_t size) -> ssize_t {
        ++static_cast<Counted *>(context)->reads;
        std::memset(buffer, 'a', size);
        return static_cast<ssize_t>(size);
    };
    const icv_read_at_fn read_at = [](void *context, uint64_t, unsigned char *buffer, size_t size) -> ssize_t {
        ++static_cast<Counted *>(context)->reads;
        std::memset(buffer, '\n', size);
        return static_cast<ssize_t>(size);
    };
    const icv_write_fn write = [](void *, const unsigned char *, size_t) { return 0; };
    struct Case {
        const char *name;
        int output;
        uint32_t flags;
    };
    const Case cases[] = {
        {"an unknown output form", 7, 0},
        {"UTF-8 with restoring", ICV_CONVERT_UTF8, FLAG_ILLEGAL_RESTORE_HEX},
        {"UTF-8 with restoring non-identical forms", ICV_CONVERT_UTF8, FLAG_NON_IDENTICAL_RESTORE_HEX},
    };
    for (const Case &c : cases) {
        std::string want;
        for (unsigned jobs : {1u, 2u, 4u})
            for (bool in_place : {false, true}) {
                Counted counted;
                icv_convert_options o = options_for(ICV_CONVERT_EUCJP, c.flags, jobs);
                o.output = c.output;
                if (in_place) {
                    o.read_at = read_at;
                    o.input_size = 8u << 20;
                }
                icv_convert_report r;
                icv_convert_stream(&loaded_module(), &o, read, write, &counted, &r);
                const std::string what = std::string(c.name) + ", " + std::to_string(jobs) + " workers" +
                                         (in_place ? ", read in place" : "");
                EXPECT_EQ(r.outcome, ICV_RESOURCE_ERROR) << what;
                EXPECT_EQ(counted.reads, 0) << what;
                if (jobs == 1 && !in_place) want = r.error;
                EXPECT_EQ(r.error, want) << what;
            }
    }
    // A module whose builder makes other values than the text layer's
    // cannot take text: refused before any read too.
    icv_module other_builder = loaded_module();
    other_builder.eucjp_builder = 0;
    for (unsigned jobs : {1u, 2u, 4u})
        for (bool in_place : {false, true}) {
            Counted counted;
            icv_convert_options o = options_for(ICV_CONVERT_EUCJP, 0, jobs);
            if (in_place) {
                o.read_at = read_at;
                o.input_size = 8u << 20;
            }
            icv_convert_report r;
            icv_convert_stream(&other_builder, &o, read, write, &counted, &r);
            const std::string what = "another builder, " + std::to_string(jobs) + " workers";
            EXPECT_EQ(r.outcome, ICV_RESOURCE_ERROR) << what;
            EXPECT_NE(std::string(r.error).find("__get_eucwchar builds values other"), std::string::npos) << what;
            EXPECT_EQ(counted.reads, 0) << what;
        }
}

// Mend: under an address-space limit too small for the memory of every
// worker, the run failed as out of memory where one worker converts. It
// runs fewer workers, down to one. The limit is set in a child process; it
// means nothing under a sanitizer, whose shadow memory it would refuse.
TEST(Parallel, FewerWorkersWhereMemoryIsShort) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "an address-space limit does not hold under a sanitizer";
#else
    std::mt19937 rng(15);
    std::string input;
    while (input.size() < 3 * icv_front::kDefaultPieceBytes) input += random_lines(rng, ICV_CONVERT_EUCJP);
    const Mode hex{FLAG_ILLEGAL_REPLACE_HEX, false};
    const StreamResult want = run(input, ICV_CONVERT_EUCJP, hex, 1, 0);
    ASSERT_EQ(want.report.outcome, ICV_CONVERTED);
    const auto mapped = [] {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7)) * 1024;
        return 0ull;
    }();
    ASSERT_NE(mapped, 0u);
    for (unsigned jobs : {15u, 32u}) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Room for the slots of a few workers and a thread or two, not for those of many.
            const rlimit limit{mapped + (40u << 20), mapped + (40u << 20)};
            if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
            // The output is checked as it comes, with nothing allocated.
            struct Checked {
                const std::string &input, &want;
                size_t in = 0, out = 0;
                bool differs = false;
            } c{input, want.out};
            const icv_read_fn read = [](void *context, unsigned char *buffer, size_t size) -> ssize_t {
                Checked &k = *static_cast<Checked *>(context);
                const size_t n = std::min(size, k.input.size() - k.in);
                std::memcpy(buffer, k.input.data() + k.in, n);
                k.in += n;
                return static_cast<ssize_t>(n);
            };
            const icv_write_fn write = [](void *context, const unsigned char *data, size_t size) {
                Checked &k = *static_cast<Checked *>(context);
                if (k.want.compare(k.out, size, reinterpret_cast<const char *>(data), size) != 0) k.differs = true;
                k.out += size;
                return 0;
            };
            const icv_convert_options o = options_for(ICV_CONVERT_EUCJP, hex.flags, jobs);
            icv_convert_report r;
            icv_convert_stream(&loaded_module(), &o, read, write, &c, &r);
            _exit(r.outcome != ICV_CONVERTED ? 1 : c.differs || c.out != want.out.size() ? 2 : 0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << jobs << " workers: 1 failed, 2 other output, 3 no limit";
    }
#endif
}

// Mend: a worker's write that fits its slot after its output began to
// spill went to the slot, before what had spilled: output reordered. Hex
// forms in small output buffers pass the slot write by write; the piece
// ends in a short write of plain text.
TEST(Parallel, OutputAfterASpillStaysAfterIt) {
    std::string input;
    for (int line = 0; line < 40; ++line)
        input += std::string(static_cast<size_t>(30 + line * 7), '\xFF') + "\n" + "ok " + std::to_string(line) + "\n";
    const Mode hex{FLAG_ILLEGAL_REPLACE_HEX, false};
    const StreamResult want = run(input, ICV_CONVERT_EUCJP, hex, 1, 0);
    for (size_t output_size : {size_t{336}, size_t{500}, size_t{1000}})
        for (size_t piece : {size_t{200}, size_t{400}, size_t{1500}}) {
            icv_convert_options o = options_for(ICV_CONVERT_EUCJP, hex.flags, 3);
            o.output_size = output_size;
            o.read_size = 97;
            expect_equal(convert_in_memory(input, o, SIZE_MAX, piece), want,
                         "output buffers of " + std::to_string(output_size) + ", pieces of " + std::to_string(piece));
            if (HasFatalFailure()) return;
        }
}

// A write that takes part of its bytes and fails (a full disk, ulimit -f):
// the output takes the same bytes under every number of workers, a prefix
// of the whole output, whether it fails early, late or in a hex form.
TEST(Parallel, AWriteCutShortTakesTheSameBytes) {
    std::string text, faulty;
    if (!edict_with_faults(text, faulty)) GTEST_SKIP() << kEdictPath << " is absent (Debian package edict)";
    std::string input;
    for (int i = 0; i < 3; ++i) input += faulty;
    struct Budget {
        const std::string &input;
        size_t left;
        size_t pos = 0;
        std::string out;
    };
    const icv_read_fn read = [](void *context, unsigned char *buffer, size_t size) -> ssize_t {
        Budget &b = *static_cast<Budget *>(context);
        const size_t n = std::min(size, b.input.size() - b.pos);
        std::memcpy(buffer, b.input.data() + b.pos, n);
        b.pos += n;
        return static_cast<ssize_t>(n);
    };
    const icv_write_fn write = [](void *context, const unsigned char *data, size_t size) {
        Budget &b = *static_cast<Budget *>(context);
        const size_t n = std::min(size, b.left);
        b.out.append(reinterpret_cast<const char *>(data), n);
        b.left -= n;
        return n == size ? 0 : -1;
    };
    const Mode hex{FLAG_ILLEGAL_REPLACE_HEX, false};
    const StreamResult whole = run(input, ICV_CONVERT_EUCJP, hex, 1, 0);
    for (size_t budget : {size_t{1}, size_t{4097}, whole.out.size() / 2 + 3, whole.out.size() - 5}) {
        std::string want;
        for (unsigned jobs : {1u, 2u, 4u}) {
            Budget b{input, budget};
            icv_convert_options o = options_for(ICV_CONVERT_EUCJP, hex.flags, jobs);
            icv_convert_report r;
            icv_convert_stream(&loaded_module(), &o, read, write, &b, &r);
            EXPECT_EQ(r.outcome, ICV_WRITE_ERROR) << jobs << " workers, " << budget;
            EXPECT_EQ(b.out.size(), budget) << jobs << " workers";
            EXPECT_EQ(whole.out.compare(0, b.out.size(), b.out), 0) << jobs << " workers, " << budget;
        }
    }
}

TEST(Parallel, WorkerCount) {
    EXPECT_EQ(icv_front::worker_count(1), 1u);
    EXPECT_EQ(icv_front::worker_count(7), 7u);
    EXPECT_EQ(icv_front::worker_count(100000), unsigned{ICV_CONVERT_JOBS_MAX});
    const unsigned all = icv_front::worker_count(0);
    EXPECT_GE(all, 1u);
    EXPECT_LE(all, std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace
