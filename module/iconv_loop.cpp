// The conversion loop: eucJP process code in, UTF-16LE out. Runs of
// ordinary characters go through the fast path; every other character goes
// through the per-character path. The caller's cursors are committed after
// each run and each character, so that a failure leaves them just behind
// the last character converted whole.
#include "module/iconv_loop.h"

#include "module/convert_char.h"
#include "module/fast_run.h"
#include "common/stack_alignment.h"

namespace {

using CallerCursors = wuk::CursorVars<char *, char *>;

size_t running_count(const icv_state *cd) { return static_cast<uint32_t>(cd->non_identical_count); }

// From a character the fast path left alone: per character, with a fast
// run after each. Out of line, so that a call that is one fast run keeps a
// small frame.
template <bool UseFastPath>
[[gnu::noinline]] size_t convert_rest(icv_state *cd, wuk::Cursors c, char **inbuf, size_t *inbytesleft,
                                      char **outbuf, size_t *outbytesleft, wuk::OrdinaryKernel kernel) {
    const CallerCursors caller{inbuf, inbytesleft, outbuf, outbytesleft};
    while (c.inleft > 0) {
        switch (wuk::convert_char(c, cd)) {
        case wuk::Step::kFailed: return ICV_FAILED;
        case wuk::Step::kStopAtNul: return running_count(cd);
        case wuk::Step::kDone: break;
        }
        if (UseFastPath) wuk::fast_run(c, cd, kernel);
        wuk::commit(caller, c);
    }
    return running_count(cd);
}

template <bool UseFastPath>
size_t convert(icv_state *cd, char **inbuf, size_t *inbytesleft, char **outbuf, size_t *outbytesleft,
               wuk::OrdinaryKernel kernel) {
    // The host's flush call: UTF-16LE has no closing sequence.
    if (inbuf == nullptr || *inbuf == nullptr) return 0;

    const CallerCursors caller{inbuf, inbytesleft, outbuf, outbytesleft};
    wuk::Cursors c = wuk::working_copy(caller);
    if (UseFastPath) {
        wuk::fast_run(c, cd, kernel);
        wuk::commit(caller, c);
    }
    if (c.inleft == 0) return running_count(cd);
    return convert_rest<UseFastPath>(cd, c, inbuf, inbytesleft, outbuf, outbytesleft, kernel);
}

}  // namespace

extern "C" WUK_REALIGN_STACK size_t _icv_iconv(icv_state *cd, char **inbuf, size_t *inbytesleft, char **outbuf,
                             size_t *outbytesleft) {
    return convert<true>(cd, inbuf, inbytesleft, outbuf, outbytesleft, wuk_best_ordinary_kernel);
}

size_t iconv_with_kernel(wuk::OrdinaryKernel kernel, icv_state *cd, char **inbuf, size_t *inbytesleft, char **outbuf,
                         size_t *outbytesleft) {
    return convert<true>(cd, inbuf, inbytesleft, outbuf, outbytesleft, kernel);
}

size_t iconv_per_character(icv_state *cd, char **inbuf, size_t *inbytesleft, char **outbuf, size_t *outbytesleft) {
    return convert<false>(cd, inbuf, inbytesleft, outbuf, outbytesleft, wuk::kernel_scalar);
}
