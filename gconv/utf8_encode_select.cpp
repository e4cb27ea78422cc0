// Which UTF-8 encoder runs: chosen once, when the adapter is loaded, by a
// GNU ifunc resolver. The resolver runs while the dynamic linker relocates
// the object, before anything else of it has run, so it reads the CPU's
// features directly, touches no data and calls nothing instrumented
// (cpu_features.h).
#include "cpu_features.h"
#include "utf8_encode.h"

namespace wuk_gconv {

namespace {
bool always() { return true; }
Encoded encode_plain(const unsigned char *utf16, size_t n, unsigned char *out, unsigned char *end) {
    return utf8_plain(utf16, n, out, end);
}
Encoded encode_fast(const unsigned char *utf16, size_t n, unsigned char *out, unsigned char *end) {
    return utf8_fast(utf16, n, out, end);
}
bool ssse3_supported() { return wuk::read_cpu_features().ssse3; }
bool avx2_supported() { return wuk::avx2_usable(wuk::read_cpu_features()); }
}  // namespace

WUK_UNINSTRUMENTED Utf8Encoder choose_utf8_encoder(const wuk::CpuFeatures &features) {
    if (wuk::avx2_usable(features)) return utf8_avx2;
    return features.ssse3 ? utf8_ssse3 : encode_fast;
}

const NamedUtf8Encoder kUtf8Encoders[kUtf8EncoderCount] = {
    {"plain", encode_plain, always},
    {"fast", encode_fast, always},
    {"ssse3", utf8_ssse3, ssse3_supported},
    {"avx2", utf8_avx2, avx2_supported},
};

}  // namespace wuk_gconv

extern "C" {

// Not static, so that the ifunc attribute finds it by its plain name with
// every compiler.
WUK_UNINSTRUMENTED __attribute__((visibility("hidden"))) wuk_gconv::Utf8Encoder wuk_gconv_pick_utf8() {
    return wuk_gconv::choose_utf8_encoder(wuk::read_cpu_features());
}

wuk_gconv::Encoded wuk_gconv_utf8_best(const unsigned char *utf16, size_t n, unsigned char *out, unsigned char *end)
    __attribute__((ifunc("wuk_gconv_pick_utf8")));
}
