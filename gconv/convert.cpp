// A step's conversion: process code straight through the module, EUC-JP
// text first through the block decoder, and UTF-16 output widened to UCS-4
// for the INTERNAL steps.
#include "convert.h"

#include <gconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "text_decoders.h"

namespace wuk_gconv {

namespace {

// Process-code values decoded from the text per module call, on the stack.
constexpr size_t kBlockValues = 1024;
// UTF-16 units staged before they are widened or copied.
constexpr size_t kStageUnits = 2048;
// A hex form is six units: a value within five of a block's end may start
// one that the next block completes.
constexpr size_t kHexFormTail = 5;

constexpr uint32_t kLetterI = 'I', kLetterN = 'N';

// The descriptor of one call: the variant's, with what //IGNORE adds to it
// (dropping illegal input, and unmapped cells unless the variant writes
// U+FFFD for bad input, which counts as unmapped and would be dropped too).
icv_state call_descriptor(const StepData &d, bool ignore, bool restore) {
    icv_state cd = d.descriptor;
    const uint32_t flags = restore ? cd.behavior : cd.behavior & ~uint32_t{FLAG_MASK_RESTORE};
    uint32_t added = 0;
    if (ignore) {
        if ((flags & FLAG_MASK_ILLEGAL) == 0) added |= FLAG_ILLEGAL_DISCARD;
        if ((flags & (FLAG_MASK_NON_IDENTICAL | uint32_t{FLAG_REPLACE_INVALID})) == 0) added |= FLAG_NON_IDENTICAL_DISCARD;
    }
    cd.behavior = flags | added;
    cd.non_identical_count = 0;
    return cd;
}

// One _icv_iconv call over [in, in + n); the cursors move. Returns 0 when it
// took everything, else the module's errno.
int module_call(const StepData &d, icv_state &cd, const unsigned char *&in, size_t n, unsigned char *&out,
                unsigned char *outend) {
    char *ip = const_cast<char *>(reinterpret_cast<const char *>(in));
    char *op = reinterpret_cast<char *>(out);
    size_t inleft = n, outleft = static_cast<size_t>(outend - out);
    errno = 0;
    const size_t result = d.module.iconv(&cd, &ip, &inleft, &op, &outleft);
    const int error = errno;
    in = reinterpret_cast<const unsigned char *>(ip);
    out = reinterpret_cast<unsigned char *>(op);
    return result == ICV_FAILED ? error : 0;
}

int status_of(int error) {
    switch (error) {
    case 0: return __GCONV_EMPTY_INPUT;
    case E2BIG: return __GCONV_FULL_OUTPUT;
    case EINVAL: return __GCONV_INCOMPLETE_INPUT;
    default: return __GCONV_ILLEGAL_INPUT;
    }
}

// The part of a block of values the module gets before the next block is
// decoded: under a restoring variant, a value that may begin a hex form
// cut by the block's end waits for the next block.
size_t values_to_give(const uint32_t *values, size_t n, bool block_cut, uint32_t flags) {
    if (!block_cut || (flags & FLAG_MASK_RESTORE) == 0 || n <= kHexFormTail) return n;
    for (size_t i = n - kHexFormTail; i < n; ++i)
        if (values[i] == kLetterI || values[i] == kLetterN) return i;
    return n;
}

size_t text_bytes_of(const uint32_t *values, size_t n) {
    size_t bytes = 0;
    for (size_t i = 0; i < n; ++i) bytes += icv_front::text_length(values[i]);
    return bytes;
}

int text_to_utf16(const StepData &d, icv_state &cd, Pass &p) {
    using icv_front::Stop;
    uint32_t values[kBlockValues];
    const unsigned char *in = p.in;
    while (in != p.inend) {
        const icv_front::Decoded block = icv_decode_text_best(in, static_cast<size_t>(p.inend - in),
                                                               reinterpret_cast<unsigned char *>(values),
                                                               kBlockValues);
        const size_t give = values_to_give(values, block.produced, block.stop == Stop::full, cd.behavior);
        const unsigned char *vp = reinterpret_cast<const unsigned char *>(values);
        const int error = module_call(d, cd, vp, give * ICV_PROCESS_CODE_BYTES, p.out, p.outend);
        const size_t taken = static_cast<size_t>(vp - reinterpret_cast<const unsigned char *>(values)) /
                             ICV_PROCESS_CODE_BYTES;
        in += taken == block.produced ? block.consumed : text_bytes_of(values, taken);
        p.in = in;
        if (error != 0) return status_of(error);
        if (taken < block.produced || block.stop == Stop::full) continue;
        if (block.stop == Stop::end) break;
        if (block.stop == Stop::need_more) return __GCONV_INCOMPLETE_INPUT;

        // An invalid byte: the variant's policy writes for it or //IGNORE
        // drops it (as glibc's EUC-JP-MS does, counted), else it is the
        // error. Reading resumes after it.
        if ((cd.behavior & FLAG_MASK_ILLEGAL) == 0) return __GCONV_ILLEGAL_INPUT;
        if (cd.behavior & (FLAG_ILLEGAL_REPLACE_HEX | FLAG_REPLACE_INVALID)) {
            const unsigned char *after = in + 1;
            size_t none = 0, outleft = static_cast<size_t>(p.outend - p.out);
            if (d.illegal(&after, &none, &p.out, &outleft, &cd, 1) == -1) return __GCONV_FULL_OUTPUT;
        } else {
            ++p.irreversible;
        }
        p.in = ++in;
    }
    return __GCONV_EMPTY_INPUT;
}

// Process code: whole values only, so that a value cut by the end of a
// call is left for the next one whatever the variant (the module would
// replace it under FLAG_REPLACE_INVALID).
int process_code_to_utf16(const StepData &d, icv_state &cd, Pass &p) {
    const size_t n = static_cast<size_t>(p.inend - p.in);
    const size_t whole = n - n % ICV_PROCESS_CODE_BYTES;
    const int error = module_call(d, cd, p.in, whole, p.out, p.outend);
    if (error != 0) return status_of(error);
    return whole == n ? __GCONV_EMPTY_INPUT : __GCONV_INCOMPLETE_INPUT;
}

// The step's conversion into UTF-16LE at [p.out, p.outend).
int to_utf16(const StepData &d, Pass &p) {
    icv_state cd = call_descriptor(d, p.ignore, p.restore);
    const int status = d.source == Source::text ? text_to_utf16(d, cd, p) : process_code_to_utf16(d, cd, p);
    p.irreversible += static_cast<uint32_t>(cd.non_identical_count);
    return status;
}

// Stores UTF-16LE output in the target's form: copied as it is, or each
// unit widened to UCS-4 (the module writes characters of the Basic
// Multilingual Plane only, so each unit is one character).
unsigned char *emit(Target target, const unsigned char *utf16, size_t bytes, unsigned char *out) {
    if (target == Target::utf16le) {
        std::memcpy(out, utf16, bytes);
        return out + bytes;
    }
    for (size_t i = 0; i + 2 <= bytes; i += 2) {
        const uint32_t c = uint32_t{utf16[i]} | uint32_t{utf16[i + 1]} << 8;
        std::memcpy(out + 2 * i, &c, 4);
    }
    return out + 2 * (bytes & ~size_t{1});
}

}  // namespace

int convert_pass(const StepData &d, Pass &p) {
    if (d.target == Target::utf16le && p.skip == 0) return to_utf16(d, p);

    // Staged: into a UTF-16 buffer no larger than the output can take, then
    // stored, dropping the units still to skip.
    const size_t unit = d.target == Target::internal ? 4 : 2;
    unsigned char stage[kStageUnits * 2];
    for (;;) {
        const size_t room = static_cast<size_t>(p.outend - p.out) / unit;
        const size_t want = room + static_cast<size_t>(p.skip);
        const size_t cap = std::min(kStageUnits, want);
        Pass s = p;
        s.out = stage;
        s.outend = stage + cap * 2;
        s.irreversible = 0;
        const int status = to_utf16(d, s);
        const size_t n = static_cast<size_t>(s.out - stage);
        const size_t drop = std::min(n / 2, static_cast<size_t>(p.skip));
        p.skip -= static_cast<int>(drop);
        p.out = emit(d.target, stage + 2 * drop, n - 2 * drop, p.out);
        p.in = s.in;
        p.irreversible += s.irreversible;
        // The stage, not the output, was full: go on.
        if (status == __GCONV_FULL_OUTPUT && cap < want && n > 0) continue;
        return status;
    }
}

}  // namespace wuk_gconv
