// EUC-JP text to process code, split with the host's eucjp_next_char.
#include <cstring>
#include <vector>

#include "eucjp_text.h"
#include "input_readers.h"

namespace icvconv {
namespace {

constexpr size_t kLongestChar = 3;

bool graphic(unsigned char b) { return b >= 0xA1 && b <= 0xFE; }

// The bytes of an invalid sequence as seen, up to the one that broke it.
size_t invalid_length(const unsigned char *text, size_t size) {
    const unsigned char lead = text[0];
    size_t n = 1;
    if (lead == 0x8F && size >= 2 && graphic(text[1])) n = 3;
    else if (lead == 0x8E || lead == 0x8F || graphic(lead)) n = 2;
    return n < size ? n : size;
}

}  // namespace

bool read_eucjp_text(Converter &c, const ReadFn &read, size_t read_size) {
    std::vector<unsigned char> text(kLongestChar - 1 + read_size);
    size_t carry = 0;           // bytes of a character begun in the last read
    uint64_t text_offset = 0;   // stream offset of text[0]

    while (!c.stopped) {
        const ssize_t n = read(text.data() + carry, read_size);
        if (n < 0) return fail(c, Outcome::read_error, 0, "");
        if (n == 0) break;

        const size_t size = carry + static_cast<size_t>(n);
        size_t pos = 0;
        while (pos < size && !c.stopped) {
            eucjp_char ch;
            const int r = eucjp_next_char(text.data() + pos, size - pos, &ch);
            if (r == EUCJP_NEED_MORE) break;
            if (r == EUCJP_INVALID) {
                if (!text_illegal(c, text.data() + pos, invalid_length(text.data() + pos, size - pos),
                                  text_offset + pos))
                    return false;
                pos += 1;  // resynchronise at the next byte
                continue;
            }
            if (units_full(c.units)) {
                if (c.string_mode)
                    return fail(c, Outcome::resource_error, text_offset + pos,
                                "input too large for --string (more than " + std::to_string(c.units.capacity / 4) +
                                    " characters)");
                if (!convert_units(c, false)) return false;
            }
            const wchar_t value = c.helpers.get_eucwchar(ch.code_set, ch.first, ch.second);
            append_unit(c.units, static_cast<uint32_t>(value), text_offset + pos);
            pos += static_cast<size_t>(r);
        }

        carry = size - pos;
        std::memmove(text.data(), text.data() + pos, carry);
        text_offset += pos;
        if (!c.string_mode) {
            // Streaming output keeps pace with the input.
            if (!convert_units(c, false)) return false;
            if (!flush_output(c.out)) return fail(c, Outcome::write_error, 0, "");
        }
    }

    if (carry > 0 && !c.stopped && !text_incomplete(c, text.data(), carry, text_offset)) return false;
    return finish_conversion(c);
}

}  // namespace icvconv
