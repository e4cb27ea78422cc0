// Converting held process code with one _icv_iconvstr call: the string
// entry point on a private descriptor, which stops at a NUL value unless
// FLAG_KEEP_NUL is given.
#include <cerrno>
#include <new>
#include <vector>

#include "converter.h"

namespace icvconv {
namespace {

constexpr size_t kFailed = static_cast<size_t>(-1);
constexpr int kStringFlags = FLAG_KEEP_NUL | FLAG_REPLACE_INVALID;

}  // namespace

bool convert_units_one_shot(Converter &c) {
    UnitBuffer &u = c.units;
    if (u.size == 0) return true;

    // Under the string flags the most output is a U+FFFD for each byte of
    // an illegal value, twice the input, and one more for a partial tail.
    // Each call opens a private descriptor, so a retry with more room is
    // exact, its count included.
    std::vector<unsigned char> out;
    size_t room = 2 * u.size + 16;
    size_t inleft, outleft, r;
    int error;
    while (true) {
        try {
            out.resize(room);
        } catch (const std::bad_alloc &) {
            return fail(c, Outcome::resource_error, 0, "out of memory for the --string output");
        }
        inleft = u.size;
        outleft = out.size();
        r = c.module->iconvstr(reinterpret_cast<char *>(u.bytes.data()), &inleft,
                               reinterpret_cast<char *>(out.data()), &outleft, static_cast<int>(c.flags & kStringFlags));
        error = errno;
        if (r != kFailed || error != E2BIG || room > 16 * u.size + 64) break;
        room *= 2;
    }

    if (!write_through(c.out, out.data(), out.size() - outleft)) return fail(c, Outcome::write_error, 0, "");
    const size_t converted = u.size - inleft;
    c.consumed += converted;
    const uint64_t origin = converted < u.size ? origin_at(u, converted) : 0;

    if (r == kFailed) {
        fail_at_value(c, error, u.bytes.data() + converted, inleft, origin);
        u.size = 0;
        return false;
    }

    c.string_count += r;
    if (inleft > 0) {
        // The string ended at a NUL value; what follows is not part of it.
        c.stopped = true;
        c.report.stopped_at_nul = true;
        c.report.nul_offset = origin;
    }
    u.size = 0;
    return true;
}

}  // namespace icvconv
