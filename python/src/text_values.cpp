// The short runs' text layer: the host library's block decoder (the stream
// runs' and the gconv adapter's), its check against a module's builder, and
// the text length of values, wrapped for the extension's C.
#include "python/src/text_values.h"

#include "eucjp/call_rules.h"
#include "eucjp/text_decoder.h"

extern "C" int text_values_usable(wchar_t (*get)(int code_set, uint8_t first, uint8_t second)) {
    return eucjp::builder_agrees(get);
}

extern "C" size_t text_values(const unsigned char *text, size_t n, uint32_t *values, size_t room, size_t *consumed) {
    const eucjp::Decoded d = wuk_best_text_decoder(text, n, reinterpret_cast<unsigned char *>(values), room);
    *consumed = d.consumed;
    return d.produced;
}

extern "C" size_t text_length_of_values(const uint32_t *values, size_t n) {
    return static_cast<size_t>(eucjp::text_length_of(reinterpret_cast<const unsigned char *>(values),
                                                         n * eucjp::kUnitBytes));
}
