// The scalar kernel: the fast run's reference loop, one value at a time.
#include "fast_run.h"
#include "ordinary_kernels.h"

namespace wuk {

size_t kernel_scalar(const unsigned char *in, unsigned char *out, size_t n, unsigned stops) {
    if (stops == 0) return convert_ordinary<false>(in, out, n, false, false);
    return convert_ordinary<true>(in, out, n, (stops & kStopAtNul) != 0, (stops & kStopAtHexStart) != 0);
}

}  // namespace wuk
