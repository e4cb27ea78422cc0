// The way back: UTF-8 or UTF-16LE read block by block through the encode
// frame into a reverse module, whose bytes (EUC-JP text or process code)
// go out as it writes them.
#include <cassert>
#include <cstdio>
#include <cstring>
#include <new>

#include "front/first_irreversible.h"
#include "front/module_calls.h"
#include "front/output_form.h"
#include "front/readers.h"
#include "utf8/utf8_decode_count.h"

namespace icv_front {
namespace {

using encode::Source;
using encode::Stop;

// Every output buffer takes any one character the frame writes.
static_assert(kLeastOutput >= encode::kLeastRoom);

// The source's name in messages, as the output forms name the same encodings.
const char *source_name(Source source) {
    return facts_of(source == Source::utf16le ? OutputForm::utf16le : OutputForm::utf8).name;
}

// The characters in bytes[0..n) of whole characters.
uint64_t characters_in(const unsigned char *bytes, size_t n, Source source) {
    return source == Source::utf16le ? wuk_utf8::utf16le_characters_fast(bytes, n)
                                     : wuk_utf8::utf8_characters_fast(bytes, n);
}

// The run's failure at the fault the frame stopped at.
bool fail_at_fault(Run &r, const encode::Encoded &e, Source source, const unsigned char *at, uint64_t origin) {
    char what[ICV_CONVERT_ERROR_MAX];
    const ShownBytes shown = shown_bytes(at, e.error_length);
    if (e.stop == Stop::incomplete) {
        std::snprintf(what, sizeof what, "incomplete %s character %s at end of input", source_name(source),
                      shown.text);
    } else if (e.character != encode::kNoCharacter) {
        std::snprintf(what, sizeof what, "cannot convert U+%04X", static_cast<unsigned>(e.character));
    } else if (source == Source::utf16le && e.error_length == 2) {
        std::snprintf(what, sizeof what, "unpaired surrogate U+%04X", static_cast<unsigned>(at[0] | at[1] << 8));
    } else {
        std::snprintf(what, sizeof what, "invalid %s sequence %s", source_name(source), shown.text);
    }
    return fail(r, ICV_CONVERSION_ERROR, origin, what);
}

// Converts in[0..size), whose first byte is at stream offset base, into the
// run's output, flushing it whenever a character does not fit. Leaves pos
// after what was taken: the rest is held back for the next block.
bool convert_block(Run &r, Source source, const unsigned char *in, size_t size, bool final, uint64_t base,
                   size_t &pos) {
    OutputBuffer &out = r.out;
    const bool input_ends = final && run_ends_input(r);
    while (pos < size) {
        // Until the run's first irreversible character is found, the state
        // the call starts from, to find it again should the count rise.
        icv_state before{};
        if (!r.irreversible_noted) before = *r.cd;
        const encode::Encoded e = encode::encode_block(*r.module, *r.cd, source, in + pos, size - pos, final,
                                                       out.data.data() + out.used, output_room(out), input_ends);
        out.used += e.produced;
        if (e.irreversible != 0 && !r.irreversible_noted)
            note_irreversible_in_encode(r, before, source, in + pos, size - pos, final, input_ends, base + pos);
        r.characters += characters_in(in + pos, e.consumed, source);
        pos += e.consumed;
        switch (e.stop) {
        case Stop::end: return true;
        case Stop::no_room:
            if (!flush_output(out)) return fail(r, ICV_WRITE_ERROR, 0);
            break;
        case Stop::illegal:
        case Stop::incomplete: return fail_at_fault(r, e, source, in + pos, base + pos);
        }
    }
    return true;
}

}  // namespace

bool read_unicode(Run &r, size_t read_size, Source source) {
    RawBytes &in = r.text;
    try {
        in.reuse_or_allocate(unicode_buffer_bytes(read_size));
    } catch (const std::bad_alloc &) {
        return fail(r, ICV_RESOURCE_ERROR, 0, "out of memory");
    }
    size_t carry = 0;     // bytes held back for the next block
    uint64_t offset = 0;  // stream offset of in[0]
    while (true) {
        const ssize_t n = r.read(r.context, in.data() + carry, read_size);
        if (n < 0) return fail(r, ICV_READ_ERROR, 0);
        const bool final = n == 0;
        const size_t size = carry + static_cast<size_t>(n);
        size_t pos = 0;
        if (!convert_block(r, source, in.data(), size, final, offset, pos)) return false;
        carry = size - pos;
        assert(carry <= encode::kMostHeldBack);
        std::memmove(in.data(), in.data() + pos, carry);
        offset += pos;
        if (final) break;
        // Streaming output keeps pace with the input.
        if (!flush_output(r.out)) return fail(r, ICV_WRITE_ERROR, 0);
    }
    if (!closing_call(r)) return false;
    if (!flush_output(r.out)) return fail(r, ICV_WRITE_ERROR, 0);
    return true;
}

}  // namespace icv_front
