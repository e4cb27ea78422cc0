// Finding a hex form that the end of a call's input might cut.
#include "restore_lookahead.h"

#include <cstdint>

#include "hex_form.h"
#include "unit_buffer.h"

namespace icv_front {
namespace {

// Whether value v may stand at position k of a form whose first value is lead.
bool fits_form(uint32_t lead, size_t k, uint32_t v) {
    if (k >= 4) return wuk::is_hex_digit(v);
    if (k == 0) return wuk::begins_hex_form(v);
    const uint8_t *prefix = lead == wuk::kIllegalPrefix[0] ? wuk::kIllegalPrefix : wuk::kNonIdenticalPrefix;
    return v == prefix[k];
}

}  // namespace

size_t restore_safe_end(const unsigned char *units, size_t end) {
    const size_t lookback = (wuk::kHexFormLength - 1) * kUnitBytes;
    for (size_t start = end > lookback ? end - lookback : 0; start < end; start += kUnitBytes) {
        const uint32_t lead = value_at(units + start);
        bool prefix = true;
        for (size_t k = 0; prefix && start + k * kUnitBytes < end; ++k)
            prefix = fits_form(lead, k, value_at(units + start + k * kUnitBytes));
        if (prefix) return start;
    }
    return end;
}

}  // namespace icv_front
