// Converting held process code with _icv_iconv on the run's descriptor.
//
// Output full (E2BIG) flushes and resumes where the module stopped. The
// output buffer is flushed ahead of a call that could overflow it, because
// the module counts a non-identical character before it knows whether its
// replacement fits, and a retried character would be counted twice.
#include <cerrno>

#include "converter.h"
#include "restore_lookahead.h"

namespace icvconv {
namespace {

constexpr size_t kFailed = static_cast<size_t>(-1);

}  // namespace

bool convert_units_streaming(Converter &c, bool run_ends) {
    UnitBuffer &u = c.units;
    // Only at the end of a run may the module see a partial value: anywhere
    // else the next read completes it.
    size_t end = run_ends ? u.size : u.size / kUnitBytes * kUnitBytes;
    if (!run_ends && (c.flags & FLAG_MASK_RESTORE) != 0) end = restore_safe_end(u.bytes.data(), end);

    size_t done = 0;
    while (done < end) {
        if (output_room(c.out) < (end - done) * kMaxOutputPerInputByte && !flush_output(c.out))
            return fail(c, Outcome::write_error, 0, "");

        char *in = reinterpret_cast<char *>(u.bytes.data() + done);
        size_t inleft = end - done;
        char *out = reinterpret_cast<char *>(c.out.data.data() + c.out.used);
        size_t outleft = output_room(c.out);
        const size_t before = c.out.used;
        const size_t r = c.module->iconv(c.cd, &in, &inleft, &out, &outleft);
        const int error = errno;

        const size_t progress = (end - done) - inleft;
        done += progress;
        c.consumed += progress;
        c.out.used = c.out.data.size() - outleft;
        if (r != kFailed) {
            if (inleft != 0) return fail(c, Outcome::resource_error, origin_at(u, done), "the module stopped early");
            continue;
        }

        if (error == E2BIG) {
            if (progress == 0 && before == 0)
                return fail(c, Outcome::resource_error, origin_at(u, done), "output buffer too small for one character");
            if (!flush_output(c.out)) return fail(c, Outcome::write_error, 0, "");
            continue;
        }
        if (error == EINVAL && !run_ends) break;
        drop_front(u, done);
        return fail_at_value(c, error, u.bytes.data(), end - done, origin_at(u, 0));
    }
    drop_front(u, done);
    return true;
}

}  // namespace icvconv
