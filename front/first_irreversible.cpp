// The first irreversible character of a run. The module only counts; the
// value that raised its count is found by converting the call's input again
// a chunk at a time on a copy of the state it started from (so the cost is
// at most one more pass over that call's input), then halving inside the
// chunk that raises it. It runs once a run, at its first count.
#include "front/first_irreversible.h"

#include <utility>

#include "eucjp/call_rules.h"
#include "wuk-iconv/wuk_iconv.h"

namespace icv_front {
namespace {

using eucjp::ModuleIconv;
using eucjp::restore_safe_end;

constexpr size_t kChunkValues = 256;
// Room for the worst output of a chunk (a hex form for each input byte).
constexpr size_t kScratchBytes = kChunkValues * ICV_MAX_OUTPUT_PER_VALUE + ICV_MAX_OUTPUT_PER_VALUE;

// The byte index in units[0..n) of the value whose conversion first raises
// the count. rises(state, p, size) converts p[0..size) on `state` (and
// advances it) and says whether the count rose. n when nothing raises it.
template <class State, class Rises>
size_t first_counted(State state, const unsigned char *units, size_t n, bool restoring, Rises rises) {
    size_t from = 0;
    while (from < n) {
        size_t to = n - from > kChunkValues * kUnitBytes ? from + kChunkValues * kUnitBytes : n;
        // A chunk that is not the last must not cut a hex form being restored.
        if (to < n && restoring) {
            const size_t cut = restore_safe_end(units, to);
            if (cut > from) to = cut;
        }
        State probe = state;
        if (rises(probe, units + from, to - from)) {
            // Converting [from, high) raises it, [from, low) does not.
            size_t low = from, high = to;
            while (high - low > kUnitBytes) {
                size_t mid = low + (high - low) / 2 / kUnitBytes * kUnitBytes;
                if (mid == low) mid = low + kUnitBytes;  // a partial value at the end
                State p = state;
                if (rises(p, units + from, mid - from)) high = mid;
                else low = mid;
            }
            return low;
        }
        state = probe;
        from = to;
    }
    return n;
}

}  // namespace

void note_irreversible(Run &r, uint64_t offset) {
    if (r.irreversible_noted) return;
    r.irreversible_noted = true;
    r.report.first_irreversible_offset = offset;
}

void note_irreversible_in_call(Run &r, const icv_state &before, size_t at, size_t n) {
    if (r.irreversible_noted) return;
    const ModuleIconv iconv = r.module->iconv;
    const unsigned char *units = r.units.bytes.data() + at;
    const size_t first = first_counted(before, units, n, (r.flags & FLAG_MASK_RESTORE) != 0,
                                       [iconv](icv_state &s, const unsigned char *p, size_t size) {
                                           unsigned char scratch[kScratchBytes];
                                           const uint32_t count = s.non_identical_count;
                                           char *in = const_cast<char *>(reinterpret_cast<const char *>(p));
                                           size_t inleft = size;
                                           char *out = reinterpret_cast<char *>(scratch);
                                           size_t outleft = sizeof scratch;
                                           iconv(&s, &in, &inleft, &out, &outleft);
                                           return static_cast<uint32_t>(s.non_identical_count) != count;
                                       });
    // Not shown again (it cannot be, as the count rose): the call's start,
    // before which nothing was counted.
    note_irreversible(r, origin_at(r.units, at + (first < n ? first : 0)));
}

void note_irreversible_in_string(Run &r, size_t n) {
    if (r.irreversible_noted) return;
    const icv_module *module = r.module;
    const int flags = static_cast<int>(r.flags & FLAG_MASK_STRING);
    struct NoState {};
    const size_t first = first_counted(NoState{}, r.units.bytes.data(), n, (r.flags & FLAG_MASK_RESTORE) != 0,
                                       [module, flags](NoState &, const unsigned char *p, size_t size) {
                                           unsigned char scratch[kScratchBytes];
                                           size_t inleft = size, outleft = sizeof scratch;
                                           const size_t result = module->iconvstr(
                                               const_cast<char *>(reinterpret_cast<const char *>(p)), &inleft,
                                               reinterpret_cast<char *>(scratch), &outleft, flags);
                                           return result != ICV_FAILED && result != 0;
                                       });
    note_irreversible(r, origin_at(r.units, first < n ? first : 0));
}

namespace {

// A prefix of the encode frame's input converted on a copy of the state:
// the bytes it took, whether the count rose, whether it stopped at a fault.
struct Probe {
    size_t taken;
    bool rose;
    bool stopped;
};

Probe probe_encode(const icv_module &m, icv_state &s, encode::Source source, const unsigned char *in, size_t n,
                   bool final, bool input_ends) {
    // Room for any character's output; a call that fills it is called again.
    unsigned char scratch[16 * encode::kLeastRoom];
    const uint32_t count = s.non_identical_count;
    size_t taken = 0;
    encode::Encoded e;
    do {
        e = encode::encode_block(m, s, source, in + taken, n - taken, final, scratch, sizeof scratch, input_ends);
        taken += e.consumed;
    } while (e.stop == encode::Stop::no_room);
    return {taken, static_cast<uint32_t>(s.non_identical_count) != count, e.stop != encode::Stop::end};
}

}  // namespace

void note_irreversible_in_encode(Run &r, const icv_state &before, encode::Source source, const unsigned char *in,
                                 size_t n, bool final, bool input_ends, uint64_t origin) {
    if (r.irreversible_noted) return;
    constexpr size_t kChunkBytes = 1024;
    const icv_module &m = *r.module;
    // A prefix that is not the whole input is not final: what it cuts is
    // held back, not a fault.
    const auto probe = [&](const icv_state &from_state, size_t from, size_t to) {
        icv_state s = from_state;
        const bool last = final && to == n;
        return std::pair{probe_encode(m, s, source, in + from, to - from, last, last && input_ends), s};
    };
    icv_state state = before;
    size_t from = 0;
    while (from < n) {
        const size_t to = n - from > kChunkBytes ? from + kChunkBytes : n;
        const auto [chunk, after] = probe(state, from, to);
        if (chunk.rose) {
            // [from, high) raises the count, [from, low) does not: the
            // character counted is the first after what [from, low) takes.
            size_t low = from, high = to;
            while (high - low > 1) {
                const size_t mid = low + (high - low) / 2;
                (probe(state, from, mid).first.rose ? high : low) = mid;
            }
            note_irreversible(r, origin + from + probe(state, from, low).first.taken);
            return;
        }
        if (chunk.stopped || chunk.taken == 0) break;
        state = after;
        from += chunk.taken;
    }
    // Not found again: the call's start, before which nothing was counted.
    note_irreversible(r, origin);
}

}  // namespace icv_front
