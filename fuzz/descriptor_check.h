// Field-by-field comparison of descriptors, and the control requests with
// the effect each must have.
#pragma once

#include <cerrno>

#include "fuzz/require.h"
#include "wuk-iconv/wuk_iconv.h"

namespace fuzz {

// Predicts what a control request must do and compares: checked_control copies the descriptor,
// makes the call, works out the resulting behaviour word, and same_descriptor matches the live
// descriptor against the amended copy. The history is compared by address, so changes to the bytes
// behind it go unnoticed.
inline bool same_descriptor(const icv_state &a, const icv_state &b) {
    return a.shift_state == b.shift_state && a.spare_word == b.spare_word && a.bom_written == b.bom_written &&
           a.little_endian == b.little_endian && a.non_identical_count == b.non_identical_count &&
           a.behavior == b.behavior && a.replacement_char == b.replacement_char && a.query_word == b.query_word &&
           a.string_mode == b.string_mode && a.esc_history == b.esc_history;
}

// Requests 1-7 as documented; any other request is accepted and ignored.
// Nothing but the behaviour word may change.
inline void checked_control(icv_state *cd, int request, int value) {
    const icv_state before = *cd;
    const uint32_t b = before.behavior;
    int arg = value;
    // Cleared so that an ENOTSUP seen below comes from this call.
    errno = 0;
    const int result = _icv_iconvctl(cd, request, &arg);
    // Starts as the old word, so a request that does not assign it, the refused one included, must
    // leave the behaviour alone.
    uint32_t behavior_after = b;
    switch (request) {
    case CTL_GET_BEHAVIOR:
        // The word is also the return value, so the result is 0 only when no flag is set.
        require(result == static_cast<int>(b) && arg == static_cast<int>(b), "GET_BEHAVIOR reports the flags");
        break;
    case CTL_GET_DISCARD:
        require(result == 0 && arg == ((b & FLAG_MASK_DISCARD) != 0), "GET_DISCARD reports either discard bit");
        break;
    case CTL_GET_TRANSLITERATE:
        require(result == 0 && arg == ((b & FLAG_NON_IDENTICAL_TRANSLITERATE) != 0),
                "GET_TRANSLITERATE reports its bit");
        break;
    case CTL_SET_BEHAVIOR:
        behavior_after = static_cast<uint32_t>(value);
        require(result == 0, "SET_BEHAVIOR succeeds");
        break;
    case CTL_SET_DISCARD:
        // Any non-zero value makes the discard bits the whole word, dropping the other flags; zero
        // clears just those bits and keeps the rest.
        behavior_after = value != 0 ? static_cast<uint32_t>(FLAG_MASK_DISCARD) : b & ~uint32_t{FLAG_MASK_DISCARD};
        require(result == 0, "SET_DISCARD succeeds");
        break;
    case CTL_SET_TRANSLITERATE:
        require(result == -1 && errno == ENOTSUP, "SET_TRANSLITERATE is not supported");
        break;
    case CTL_GET_QUERY_WORD:
        require(result == 0 && arg == before.query_word, "GET_QUERY_WORD reports the word");
        break;
    default:
        require(result == 0 && arg == value, "unknown request ignored");
        break;
    }
    icv_state expected = before;
    expected.behavior = behavior_after;
    require(same_descriptor(*cd, expected), "control changes nothing but the behaviour");
}

}  // namespace fuzz
