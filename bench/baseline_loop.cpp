// The baseline loop: the code-set tag picks the table, the 7-bit fields
// give the cell.
#include "baseline_loop.h"

#include "code_set_tables.h"

void baseline_convert(const uint32_t *in, size_t n, uint16_t *out) {
    for (size_t i = 0; i < n; ++i) {
        const uint32_t v = in[i];
        const uint32_t cell = (v & 0x7F) - 0x21;
        const uint32_t kanji = ((v >> 7 & 0x7F) - 0x21) * 94 + cell;
        uint16_t u;
        switch (v >> 28 & 3) {
        case 0: u = static_cast<uint16_t>(v & 0x7F); break;  // ASCII passes through
        case 1: u = _wuk_tbl_jisx0201kana_to_ucs2[cell]; break;
        case 2: u = _wuk_tbl_jisx0212_to_ucs2[kanji]; break;
        default: u = _wuk_tbl_jisx0208_to_ucs2[kanji]; break;
        }
        out[i] = u;
    }
}
