// The tail an encoding holds back, with the hex form text as the family's
// restorers read it.
#include "python/src/held_tail.h"

#include "common/hex_form.h"

namespace {

constexpr bool is_high_surrogate(uint32_t c) { return c >= 0xD800 && c <= 0xDBFF; }

static_assert(HELD_TAIL_MAX == wuk::kHexFormLength - 1, "a whole form is not held");

}  // namespace

extern "C" size_t held_tail(const uint32_t *last, size_t n, int restoring) {
    if (n == 0) return 0;
    if (is_high_surrogate(last[n - 1])) return 1;
    if (!restoring) return 0;
    const size_t longest = HELD_TAIL_MAX;
    for (size_t length = n < longest ? n : longest; length > 0; --length) {
        const uint32_t *tail = last + n - length;
        if (wuk::begins_form_text([tail](size_t k) { return tail[k]; }, length)) return length;
    }
    return 0;
}
