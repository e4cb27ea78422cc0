// Invalid-character replacement writer for process-code targets.
#include <cstddef>

#include "common/byte_output.h"
#include "common/counting.h"
#include "common/cursors.h"

// Stores the replacement as one 4-byte value through a working copy of the output cursors,
// committed only after the write succeeds; on -1 the count has still gone up.
extern "C" int __replace_invalid_wchar(unsigned char **outbuf, size_t *outbytesleft, icv_state *cd) {
    wuk::count_non_identical(cd);  // counted even when it does not fit
    const uint32_t r = cd->replacement_char;
    // Low byte first on any host: 0x3000 goes out as 00 30 00 00.
    const uint8_t value[4] = {static_cast<uint8_t>(r), static_cast<uint8_t>(r >> 8), static_cast<uint8_t>(r >> 16),
                              static_cast<uint8_t>(r >> 24)};
    const wuk::OutputVars caller{outbuf, outbytesleft};
    wuk::Cursors w = wuk::working_copy(caller);
    if (!wuk::put_bytes(w.out, w.outleft, value, 4)) return -1;
    wuk::commit(caller, w);
    return 0;
}
