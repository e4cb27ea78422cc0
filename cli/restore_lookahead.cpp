// Finding a hex form that the end of the buffer might cut.
#include "restore_lookahead.h"

#include <cstdint>

#include "unit_buffer.h"

namespace icvconv {
namespace {

constexpr size_t kFormValues = 6;

bool is_hex_digit(uint32_t v) { return (v >= '0' && v <= '9') || (v >= 'A' && v <= 'F'); }

// Whether value v may stand at position k of a form whose first value is lead.
bool fits_form(uint32_t lead, size_t k, uint32_t v) {
    switch (k) {
    case 0: return v == 'I' || v == 'N';
    case 1: return v == (lead == 'I' ? 'L' : 'I');
    case 2:
    case 3: return v == '-';
    default: return is_hex_digit(v);
    }
}

}  // namespace

size_t restore_safe_end(const unsigned char *units, size_t end) {
    const size_t lookback = (kFormValues - 1) * kUnitBytes;
    for (size_t start = end > lookback ? end - lookback : 0; start < end; start += kUnitBytes) {
        const uint32_t lead = value_at(units + start);
        bool prefix = true;
        for (size_t k = 0; prefix && start + k * kUnitBytes < end; ++k)
            prefix = fits_form(lead, k, value_at(units + start + k * kUnitBytes));
        if (prefix) return start;
    }
    return end;
}

}  // namespace icvconv
