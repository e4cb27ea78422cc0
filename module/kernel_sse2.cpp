// The SSE2 kernel: blocks of 8 values, the tail and any block the vector
// tests refuse through the scalar loop.
#include "module/kernel_blocks.h"
#include "module/ordinary_kernels.h"
#include "common/stack_alignment.h"

namespace wuk {
namespace {

template <bool Checked>
[[gnu::target("sse2")]] size_t run_sse2(const unsigned char *in, unsigned char *out, size_t n, unsigned stops) {
    return blocks::convert_by_8<Checked>(in, out, n, blocks::probes_for(stops));
}

}  // namespace

[[gnu::target("sse2")]] WUK_REALIGN_STACK size_t kernel_sse2(const unsigned char *in, unsigned char *out, size_t n,
                                                         unsigned stops) {
    return stops == 0 ? run_sse2<false>(in, out, n, stops) : run_sse2<true>(in, out, n, stops);
}

}  // namespace wuk
