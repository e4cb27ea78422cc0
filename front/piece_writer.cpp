// The writer: the pieces' output handed to write oldest first, on the
// calling thread, and their reports added up in input order.
#include <cstdio>
#include <cstring>
#include <utility>

#include "front/engine.h"

namespace icv_front {
namespace {

void fail_write(Engine &e) {
    e.report.outcome = ICV_WRITE_ERROR;
    e.report.error_offset = 0;
    e.report.error[0] = '\0';
    e.failed = true;
}

}  // namespace

void add_report(icv_convert_report &total, const icv_convert_report &piece, uint64_t base) {
    total.characters += piece.characters;
    // Pieces come in input order: the first with a count holds the first.
    if (total.irreversible == 0 && piece.irreversible != 0)
        total.first_irreversible_offset = base + piece.first_irreversible_offset;
    total.irreversible += piece.irreversible;
    total.invalid_text_bytes += piece.invalid_text_bytes;
    total.incomplete_tails += piece.incomplete_tails;
    total.input_read = base + piece.input_read;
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
    for (const auto &[data, size] : {std::pair{s.output.data(), s.used}, std::pair{static_cast<unsigned char *>(s.spill), s.spilled}}) {
        if (size == 0 || e.failed) continue;
        if (e.write(e.context, data, size) != 0) {
            fail_write(e);
            e.report.input_read = one_worker_stop(e, s.offset + s.size, ICV_WRITE_ERROR);
        } else {
            e.report.bytes_written += size;
        }
    }
    if (!done) {
        {
            std::lock_guard<std::mutex> l(e.lock);
            s.used = s.spilled = 0;
            s.full = false;
        }
        e.drained.notify_all();
        return true;
    }
    s.used = s.spilled = 0;
    if (s.spill != nullptr) {
        std::lock_guard<std::mutex> l(e.lock);
        e.spare.push_back(s.spill);
        s.spill = nullptr;
    }
    if (!e.failed) {
        add_report(e.report, s.report, s.offset);
        if (s.report.outcome != ICV_CONVERTED || s.ended) e.failed = true;
        if (s.report.outcome != ICV_CONVERTED)
            e.report.input_read = one_worker_stop(e, e.report.input_read, s.report.outcome);
        else if (e.progress != nullptr) e.progress(e.context, s.offset + s.size);
    }
    {
        std::lock_guard<std::mutex> l(e.lock);  // workers read it to tell whether to wake the writer
        e.oldest = (e.oldest + 1) % e.slots.size();
    }
    --e.count;
    return true;
}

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

}  // namespace icv_front
