// Open with this module's defaults: UTF-16LE without a byte-order mark.
#include "wuk-iconv/wuk_iconv.h"
#include "module/write_unicode.h"

#if defined(__i386__)
// The host's view of the descriptor: ten 32-bit words.
static_assert(sizeof(icv_state) == 40);
static_assert(offsetof(icv_state, shift_state) == 0);
static_assert(offsetof(icv_state, spare_word) == 4);
static_assert(offsetof(icv_state, bom_written) == 8);
static_assert(offsetof(icv_state, little_endian) == 12);
static_assert(offsetof(icv_state, non_identical_count) == 16);
static_assert(offsetof(icv_state, behavior) == 20);
static_assert(offsetof(icv_state, replacement_char) == 24);
static_assert(offsetof(icv_state, query_word) == 28);
static_assert(offsetof(icv_state, string_mode) == 32);
static_assert(offsetof(icv_state, esc_history) == 36);
#endif

// The flag groups are fixed by the host as much as the flags are.
static_assert(FLAG_MASK_ILLEGAL == 0x0302 && FLAG_MASK_RESTORE == 0x2400 && FLAG_MASK_NON_IDENTICAL == 0x5800 &&
              FLAG_MASK_DISCARD == 0x0900 && FLAG_MASK_STRING == 0x0003);

extern "C" icv_state *_icv_open_attr(int flags, void * /*reserved*/) {
    icv_state *cd = __icv_open_attr(flags);
    if (cd != ICV_OPEN_FAILED) _icv_reset_unicode(cd);
    return cd;
}

extern "C" const int32_t _lib_version = 1;
