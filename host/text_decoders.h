// The block decoder's variants: the scalar decode_text, the reference, and
// a vector one that takes whole chunks of ASCII and JIS X 0208 text at a
// time and leaves everything else to it. Each gives exactly what
// decode_text gives for the same arguments, and writes only within the room
// given.
#pragma once

#include <cstddef>

#include "text_decoder.h"

namespace icv_front {

using TextDecoder = Decoded (*)(const unsigned char *text, size_t n, unsigned char *out, size_t room);

Decoded decode_text_scalar(const unsigned char *text, size_t n, unsigned char *out, size_t room);
// 32-byte chunks.
Decoded decode_text_avx2(const unsigned char *text, size_t n, unsigned char *out, size_t room);

bool text_cpu_has_avx2();

// Every variant by name, for the tests and the fuzzer; supported() tells
// whether this CPU can run it.
struct NamedTextDecoder {
    const char *name;
    TextDecoder decode;
    bool (*supported)();
};
inline constexpr size_t kTextDecoderCount = 2;
extern const NamedTextDecoder kTextDecoders[kTextDecoderCount];

}  // namespace icv_front

// The variant this CPU runs best, chosen once when the program is loaded.
extern "C" icv_front::Decoded icv_decode_text_best(const unsigned char *text, size_t n, unsigned char *out,
                                                    size_t room);
