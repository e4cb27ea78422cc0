// Which block decoder runs: chosen once, when the program is loaded, by a
// GNU ifunc resolver. The resolver runs while the dynamic linker relocates
// the program, before anything else of it has run (a sanitizer's runtime
// included), so it reads the CPU's features directly, touches no data and
// calls nothing instrumented (cpu_features.h).
#include "cpu_features.h"
#include "text_decoder.h"

namespace icv_front {

Decoded decode_text_scalar(const unsigned char *text, size_t n, unsigned char *out, size_t room) {
    return decode_text(text, n, out, room);
}

namespace {

// The vector decoder needs AVX2 and counts bits of its masks with popcnt.
WUK_UNINSTRUMENTED bool avx2_decoder_runs(const wuk::CpuFeatures &features) {
    return wuk::avx2_usable(features) && features.popcnt;
}

bool always() { return true; }
bool avx2_decoder_supported() { return avx2_decoder_runs(wuk::read_cpu_features()); }

}  // namespace

WUK_UNINSTRUMENTED TextDecoder choose_text_decoder(const wuk::CpuFeatures &features) {
    return avx2_decoder_runs(features) ? decode_text_avx2 : decode_text_scalar;
}

const NamedTextDecoder kTextDecoders[kTextDecoderCount] = {
    {"scalar", decode_text_scalar, always},
    {"avx2", decode_text_avx2, avx2_decoder_supported},
};

}  // namespace icv_front

extern "C" {

// Not static, so that the ifunc attribute finds it by its plain name with
// every compiler.
WUK_UNINSTRUMENTED __attribute__((visibility("hidden"))) icv_front::TextDecoder icv_pick_decode_text() {
    return icv_front::choose_text_decoder(wuk::read_cpu_features());
}

icv_front::Decoded icv_decode_text_best(const unsigned char *text, size_t n, unsigned char *out, size_t room)
    __attribute__((ifunc("icv_pick_decode_text")));
}
