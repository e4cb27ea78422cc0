// Escape-sequence history: the last eight input bytes of a module with
// escape-switched input, and the lookup that replays the sequence found just
// before the most recent byte as hex forms.
#include "common/esc_history.h"

#include <cstring>

#include "wuk-iconv/wuk_iconv.h"

extern "C" {

// Entries 5 and 6 come before 8 and 9, whose tails they are: the shorter
// designation wins, so ESC & @ is never replayed.
const char esc_seq_table[kEscSeqCount][8] = {
    "\x1b(B",          // ASCII
    "\x1b(I",          // JIS X 0201 katakana
    "\x1b(J",          // JIS X 0201 Roman
    "\x1b$@",          // JIS C 6226-1978
    "\x1b$B",          // JIS X 0208-1983
    "\x1b$(B",         // JIS X 0208, four-byte form
    "\x1b$(D",         // JIS X 0212
    "\x1b&@\x1b$B",    // JIS X 0208-1990
    "\x1b&@\x1b$(B",   // JIS X 0208-1990, four-byte form
    "\x1b$(O",         // JIS X 0213 plane 1 (2000)
    "\x1b$(P",         // JIS X 0213 plane 2
    "\x1b$(Q",         // JIS X 0213 plane 1 (2004)
};

void __clearbuf(esc_buf *buf) {
    buf->count = 0;
    std::memset(buf->bytes, 0, sizeof buf->bytes);
}

// A count outside 0-8 (a history never cleared, or overwritten) is taken
// as an empty history, so no store lands outside bytes[].
void __putbuf(esc_buf *buf, int byte) {
    if (buf->count < 0 || buf->count > 8) __clearbuf(buf);
    if (buf->count < 8) {
        buf->bytes[buf->count] = static_cast<uint8_t>(byte);
        ++buf->count;
        return;
    }
    std::memmove(buf->bytes, buf->bytes + 1, 7);
    buf->bytes[7] = static_cast<uint8_t>(byte);
}

int __cmpbuf(esc_buf *buf, const unsigned char *seq, int len) {
    const int start = buf->count < 8 ? buf->count - len - 1 : 7 - len;
    if (start < 0) return start;
    for (int i = 0; i < len; ++i) {
        const int diff = int{buf->bytes[start + i]} - int{seq[i]};
        if (diff != 0) return diff;
    }
    return 0;
}

int __next_of_esc_seq(const unsigned char **inbuf, unsigned char **outbuf, size_t *outbytesleft, icv_state *cd,
                      int hex_flags) {
    for (const char *entry : esc_seq_table) {
        const auto *seq = reinterpret_cast<const unsigned char *>(entry);
        const int len = static_cast<int>(std::strlen(entry));
        if (__cmpbuf(cd->esc_history, seq, len) != 0) continue;

        // The replayed bytes carry the caller's prefix and never look the
        // history up again.
        int result = 0;
        for (int i = 0; i < len; ++i) {
            result = __replace_hex(seq[i], inbuf, outbuf, outbytesleft, cd, hex_flags | HEX_NO_ESC_SEQ);
            if (result == -1) return -1;
        }
        return result;
    }
    return 0;
}

}  // extern "C"
