// Text-level faults through __icv_illegal and __icv_invalid.
#include "text_faults.h"

#include <cstdio>

#include "module_calls.h"
#include "wuk_iconv.h"

namespace icv_front {

// Returns true once the fault is dealt with, so the caller can go on reading after lead.
bool text_illegal(Run &r, const unsigned char *lead, size_t shown, uint64_t origin) {
    // What came before is converted first: the policy's output follows it.
    if (!convert_units(r, true)) return false;
    // A NUL value ended the string before this fault, so the fault lies in ignored input and is
    // not reported.
    if (r.stopped) return true;
    if ((r.flags & FLAG_MASK_ILLEGAL) == 0) {
        char bytes[12], what[ICV_CONVERT_ERROR_MAX];
        hex_bytes(lead, shown, bytes);
        std::snprintf(what, sizeof what, "invalid EUC-JP sequence %s", bytes);
        return fail(r, ICV_CONVERSION_ERROR, origin, what);
    }

    if (!make_room(r.out, kMaxOutputPerInputByte)) return fail(r, ICV_WRITE_ERROR, 0);
    // The policy takes its offending bytes from just before the input pointer, so with a count of
    // 1 this position makes it see lead alone.
    const unsigned char *in = lead + 1;
    size_t inleft = 0;
    unsigned char *out = r.out.data.data() + r.out.used;
    size_t outleft = output_room(r.out);
    if (r.helpers.illegal(&in, &inleft, &out, &outleft, r.cd, 1) == -1)
        return fail(r, ICV_RESOURCE_ERROR, origin, "no room for the replacement of an invalid byte");
    // The helper moves outleft only by what it wrote: 336 bytes free in an empty 336-byte buffer
    // becoming 324 gives used = 12, and a discarded byte leaves used unchanged.
    r.out.used = r.out.data.size() - outleft;
    ++r.report.invalid_text_bytes;
    return true;
}

bool text_incomplete(Run &r, const unsigned char *bytes, size_t n, uint64_t origin) {
    if (!convert_units(r, true)) return false;
    if (r.stopped) return true;
    // Only this flag covers a cut character; the discard and hex flags that text_illegal also
    // accepts do not keep the run from failing here.
    if ((r.flags & FLAG_REPLACE_INVALID) == 0) {
        char shown[12], what[ICV_CONVERT_ERROR_MAX];
        hex_bytes(bytes, n, shown);
        std::snprintf(what, sizeof what, "incomplete EUC-JP character %s at end of input", shown);
        return fail(r, ICV_CONVERSION_ERROR, origin, what);
    }

    if (!make_room(r.out, kMaxOutputPerInputByte)) return fail(r, ICV_WRITE_ERROR, 0);
    // The pointer stands behind the cut bytes, as the policy expects of input already taken.
    const unsigned char *in = bytes + n;
    unsigned char *out = r.out.data.data() + r.out.used;
    size_t outleft = output_room(r.out);
    if (r.helpers.invalid(&in, &out, &outleft, r.cd) == -1)
        return fail(r, ICV_RESOURCE_ERROR, origin, "no room for the replacement of an incomplete character");
    r.out.used = r.out.data.size() - outleft;
    ++r.report.incomplete_tails;
    return true;
}

}  // namespace icv_front
