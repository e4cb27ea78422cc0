// The tail an encoding holds back, with the hex form as the family's
// restorers read it.
#include "python/src/held_tail.h"

#include "common/hex_form.h"

namespace {

constexpr bool is_high_surrogate(uint32_t c) { return c >= 0xD800 && c <= 0xDBFF; }

// Whether u[0..n), n below a form's length, is how a form text begins.
constexpr bool begins_form_text(const uint32_t *u, size_t n) {
    if (n == 0 || !wuk::begins_hex_form(u[0])) return false;
    const uint8_t *prefix = u[0] == wuk::kIllegalPrefix[0] ? wuk::kIllegalPrefix : wuk::kNonIdenticalPrefix;
    constexpr size_t kPrefixLength = sizeof wuk::kIllegalPrefix;
    for (size_t i = 1; i < n; ++i) {
        if (i < kPrefixLength ? u[i] != prefix[i] : !wuk::is_hex_digit(u[i])) return false;
    }
    return true;
}

static_assert(HELD_TAIL_MAX == wuk::kHexFormLength - 1, "a whole form is not held");

}  // namespace

extern "C" size_t held_tail(const uint32_t *last, size_t n, int restoring) {
    if (n == 0) return 0;
    if (is_high_surrogate(last[n - 1])) return 1;
    if (!restoring) return 0;
    const size_t longest = HELD_TAIL_MAX;
    for (size_t length = n < longest ? n : longest; length > 0; --length)
        if (begins_form_text(last + n - length, length)) return length;
    return 0;
}
