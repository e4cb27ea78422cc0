// Which UTF-8 encoder runs: chosen once, when the object is loaded, by a
// GNU ifunc resolver. The resolver runs while the dynamic linker relocates
// the object, before anything else of it has run, so it reads the CPU's
// features directly, touches no data and calls nothing instrumented
// (cpu_features.h).
#include "common/cpu_features.h"
#include "utf8/utf8_encode.h"

namespace wuk_utf8 {

Encoded utf8_plain_variant(const unsigned char *utf16, size_t n, unsigned char *out, unsigned char *end) {
    return utf8_plain(utf16, n, out, end);
}
Encoded utf8_fast_variant(const unsigned char *utf16, size_t n, unsigned char *out, unsigned char *end) {
    return utf8_fast(utf16, n, out, end);
}

}  // namespace wuk_utf8

extern "C" {

// Not static, so that the ifunc attribute finds it by its plain name with
// every compiler.
WUK_UNINSTRUMENTED __attribute__((visibility("hidden"))) wuk_utf8::Utf8Encoder wuk_pick_utf8_encoder() {
    return wuk::choose<wuk_utf8::kUtf8Encoders>(wuk::read_cpu_features());
}

wuk_utf8::Encoded wuk_best_utf8_encoder(const unsigned char *utf16, size_t n, unsigned char *out, unsigned char *end)
    __attribute__((ifunc("wuk_pick_utf8_encoder")));
}
