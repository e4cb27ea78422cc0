// Which block decoder runs: chosen once, when the program is loaded, by a
// GNU ifunc resolver. The resolver runs while the dynamic linker relocates
// the program, before anything else of it has run, so it asks the CPU
// directly (cpuid, xgetbv) and touches no data.
#include "cpu_features.h"
#include "text_decoder.h"

namespace icv_front {

Decoded decode_text_scalar(const unsigned char *text, size_t n, unsigned char *out, size_t room) {
    return decode_text(text, n, out, room);
}

// The vector decoder counts bits of its masks with popcnt.
WUK_UNINSTRUMENTED bool text_cpu_has_avx2() { return wuk::cpu_has_avx2() && wuk::cpu_has_popcnt(); }

namespace {
bool always() { return true; }
}  // namespace

const NamedTextDecoder kTextDecoders[kTextDecoderCount] = {
    {"scalar", decode_text_scalar, always},
    {"avx2", decode_text_avx2, text_cpu_has_avx2},
};

}  // namespace icv_front

extern "C" {

// Not static, so that the ifunc attribute finds it by its plain name with
// every compiler.
WUK_UNINSTRUMENTED __attribute__((visibility("hidden"))) icv_front::TextDecoder icv_pick_decode_text() {
    return icv_front::text_cpu_has_avx2() ? icv_front::decode_text_avx2 : icv_front::decode_text_scalar;
}

icv_front::Decoded icv_decode_text_best(const unsigned char *text, size_t n, unsigned char *out, size_t room)
    __attribute__((ifunc("icv_pick_decode_text")));
}
