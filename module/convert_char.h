// The per-character path of the conversion loop: one character read,
// mapped and written, with every rule of the error policy. It is the
// reference that the fast path must match.
#pragma once

#include <cstddef>
#include <cstdint>

#include "module/code_set_tables.h"
#include "common/cursors.h"
#include "wchar/euc_decode.h"
#include "wchar/process_code_reader.h"
#include "module/write_unicode.h"

namespace wuk {

enum class Step {
    kDone,       // one character (or a discarded, replaced or restored unit) consumed
    kStopAtNul,  // string mode reached a NUL, which stays unconsumed
    kFailed,     // errno set; nothing of the character consumed
};

// On kDone the cursors stand after the character; otherwise they are as
// they were.
inline Step convert_char(Cursors &c, icv_state *cd) {
    Cursors w = c;
    uint16_t euc_code;
    const int read = read_process_code<decode_euc>(&euc_code, &w.in, &w.inleft, &w.out, &w.outleft, cd);
    if (read == -1) return Step::kFailed;

    if (read != 0) {
        if (cd->string_mode == 1 && ((cd->behavior & FLAG_KEEP_NUL) | euc_code) == 0) return Step::kStopAtNul;

        const uint16_t u = map_euc_code(euc_code);
        int written;
        if ((cd->behavior & FLAG_MASK_NON_IDENTICAL) != 0 && u == kNoCharacter)
            written = __icv_non_identical(&w.in, &w.out, &w.outleft, cd, static_cast<int>(kUnitBytes));
        else
            written = write_unicode(u, &w.out, &w.outleft, cd);
        if (written == -1) return Step::kFailed;
    }
    c = w;
    return Step::kDone;
}

}  // namespace wuk
