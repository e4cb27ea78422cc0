// The scalar kernel: the fast run's reference loop, one value at a time.
#include "module/ordinary_kernels.h"
#include "module/ordinary_values.h"

namespace wuk {

size_t kernel_scalar(const unsigned char *in, unsigned char *out, size_t n, unsigned stops) {
    return kernel_scalar_inline(in, out, n, stops);
}

}  // namespace wuk
