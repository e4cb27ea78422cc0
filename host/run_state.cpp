// Failure records.
#include "run_state.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace icv_front {

// Returning a constant false lets a caller record a failure and leave in one statement. A message
// longer than the report's error array is cut but stays terminated.
bool fail(Run &r, int outcome, uint64_t offset, const char *what) {
    r.report.outcome = outcome;
    r.report.error_offset = offset;
    std::snprintf(r.report.error, sizeof r.report.error, "%s", what);
    return false;
}

bool fail_at_value(Run &r, int error, const unsigned char *p, size_t left, uint64_t origin) {
    char what[ICV_CONVERT_ERROR_MAX];
    if (error == EILSEQ) {
        // EILSEQ concerns a whole value, so value_at may read all four bytes at p.
        std::snprintf(what, sizeof what, "illegal process-code value 0x%08X", static_cast<unsigned>(value_at(p)));
    } else if (error == EINVAL) {
        char shown[12];
        hex_bytes(p, left, shown);
        std::snprintf(what, sizeof what, "incomplete process-code value %s (%zu of 4 bytes) at end of input", shown,
                      left);
    } else {
        std::snprintf(what, sizeof what, "conversion failed: %s", std::strerror(error));
    }
    return fail(r, ICV_CONVERSION_ERROR, origin, what);
}

void hex_bytes(const unsigned char *data, size_t size, char *out) {
    char *p = out;
    *p = '\0';
    // The first byte takes two characters and each later one three, so four bytes need 2 + 3 * 3 =
    // 11 and the terminator fills the twelfth.
    for (size_t i = 0; i < size && i < 4; ++i) p += std::snprintf(p, 4, i ? " %02X" : "%02X", data[i]);
}

}  // namespace icv_front
