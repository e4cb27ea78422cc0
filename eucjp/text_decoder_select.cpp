// Which block decoder runs: chosen once, when the program is loaded, by a
// GNU ifunc resolver. The resolver runs while the dynamic linker relocates
// the program, before anything else of it has run (a sanitizer's runtime
// included), so it reads the CPU's features directly, touches no data and
// calls nothing instrumented (cpu_features.h).
#include "common/cpu_features.h"
#include "eucjp/text_decoder.h"

namespace eucjp {

Decoded decode_text_scalar(const unsigned char *text, size_t n, unsigned char *out, size_t room) {
    return decode_text(text, n, out, room);
}

}  // namespace eucjp

extern "C" {

// Not static, so that the ifunc attribute finds it by its plain name with
// every compiler.
WUK_UNINSTRUMENTED __attribute__((visibility("hidden"))) eucjp::TextDecoder wuk_pick_text_decoder() {
    return wuk::choose<eucjp::kTextDecoders>(wuk::read_cpu_features());
}

eucjp::Decoded wuk_best_text_decoder(const unsigned char *text, size_t n, unsigned char *out, size_t room)
    __attribute__((ifunc("wuk_pick_text_decoder")));
}
