// The SSE2 kernel: blocks of 8 values, the tail and any block the vector
// tests refuse through the scalar loop.
#include "kernel_blocks.h"

namespace wuk {
namespace {

template <bool Checked>
[[gnu::target("sse2")]] size_t run_sse2(const unsigned char *in, unsigned char *out, size_t n, unsigned stops) {
    const blocks::Probes p = blocks::probes_for(stops);
    size_t done = 0;
    while (n - done >= 8) {
        const size_t k = blocks::block8_or_scalar<Checked>(in + kUnitBytes * done, out + 2 * done, p);
        done += k;
        if (k < 8) return done;
    }
    return done + blocks::scalar_part<Checked>(in + kUnitBytes * done, out + 2 * done, n - done, p);
}

}  // namespace

[[gnu::target("sse2")]] WUK_REALIGN_STACK size_t kernel_sse2(const unsigned char *in, unsigned char *out,
                                                                         size_t n, unsigned stops) {
    return stops == 0 ? run_sse2<false>(in, out, n, stops) : run_sse2<true>(in, out, n, stops);
}

}  // namespace wuk
