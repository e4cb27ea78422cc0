// A step's conversion: process code straight through the module, EUC-JP
// text first through the block decoder, and UTF-16 output widened to UCS-4
// for the INTERNAL steps.
#include "convert.h"

#include <gconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "text_decoder.h"

namespace wuk_gconv {

namespace {

// Process-code values decoded from the text per module call, on the stack.
constexpr size_t kBlockValues = 1024;
// UTF-16 units staged before they are widened or copied.
constexpr size_t kStageUnits = 2048;
// A hex form is six units: a value within five of a block's end may start
// one that the next block completes.
constexpr size_t kHexFormTail = 5;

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

// Whether values[0..n) (n from 1 to 5) may begin a hex form: "IL--" or
// "NI--" and a hex digit, as far as they go.
bool hex_form_prefix(const uint32_t *values, size_t n) {
    constexpr char kPrefixes[2][5] = {"IL--", "NI--"};
    for (const char *prefix : kPrefixes) {
        size_t k = 0;
        while (k < n && k < 4 && values[k] == static_cast<uint8_t>(prefix[k])) ++k;
        if (k == n) return true;
        if (k == 4) {
            const uint32_t c = values[4];
            return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
        }
    }
    return false;
}

// The part of a block of values the module gets before the next block is
// decoded: under a restoring variant, a hex form cut by the block's end
// waits for the next block. A form whole within the block is never cut:
// none of its later characters begins a form.
size_t values_to_give(const uint32_t *values, size_t n, bool block_cut, uint32_t flags) {
    if (!block_cut || (flags & FLAG_MASK_RESTORE) == 0 || n <= kHexFormTail) return n;
    for (size_t i = n - kHexFormTail; i < n; ++i)
        if (hex_form_prefix(values + i, n - i)) return i;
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

// The fewest output bytes one UTF-16 unit takes in a target.
size_t least_bytes_per_unit(Target target) {
    switch (target) {
    case Target::utf16le: return 2;
    case Target::utf8: return 1;
    default: return 4;
    }
}

struct Encoded {
    size_t units;        // UTF-16 units stored
    unsigned char *out;  // the output behind them
};

// Stores as many of n UTF-16LE units as fit in [out, end) in the target's
// form: copied, widened to UCS-4 or encoded as UTF-8. The module writes
// characters of the Basic Multilingual Plane only, so each unit is one
// character.
Encoded encode(Target target, const unsigned char *utf16, size_t n, unsigned char *out, unsigned char *end) {
    const size_t room = static_cast<size_t>(end - out);
    if (target == Target::utf16le) {
        const size_t units = std::min(n, room / 2);
        std::memcpy(out, utf16, units * 2);
        return {units, out + units * 2};
    }
    if (target == Target::internal) {
        const size_t units = std::min(n, room / 4);
        for (size_t i = 0; i < units; ++i) {
            const uint32_t c = uint32_t{utf16[2 * i]} | uint32_t{utf16[2 * i + 1]} << 8;
            std::memcpy(out + 4 * i, &c, 4);
        }
        return {units, out + units * 4};
    }
    // UTF-8, a run of one length at a time, so that the loop's branches
    // change only where the text changes script; ASCII four units a step.
    auto unit = [utf16](size_t k) { return uint32_t{utf16[2 * k]} | uint32_t{utf16[2 * k + 1]} << 8; };
    size_t i = 0;
    while (i < n) {
        const uint32_t c = unit(i);
        if (c < 0x80) {
            for (; i + 4 <= n && end - out >= 4; i += 4) {
                uint32_t low, high;
                std::memcpy(&low, utf16 + 2 * i, 4);
                std::memcpy(&high, utf16 + 2 * i + 4, 4);
                if (((low | high) & 0xFF80FF80u) != 0) break;
                const uint32_t bytes = (low & 0xFF) | (low >> 8 & 0xFF00) | (high & 0xFF) << 16 | (high >> 8 & 0xFF00) << 16;
                std::memcpy(out, &bytes, 4);
                out += 4;
            }
            for (; i < n && out != end; ++i) {
                const uint32_t a = unit(i);
                if (a >= 0x80) break;
                *out++ = static_cast<unsigned char>(a);
            }
            if (out == end && i < n && unit(i) < 0x80) break;
        } else if (c >= 0x800) {
            for (; i < n && end - out >= 3; ++i) {
                const uint32_t w = unit(i);
                if (w < 0x800) break;
                out[0] = static_cast<unsigned char>(0xE0 | w >> 12);
                out[1] = static_cast<unsigned char>(0x80 | (w >> 6 & 0x3F));
                out[2] = static_cast<unsigned char>(0x80 | (w & 0x3F));
                out += 3;
            }
            if (end - out < 3 && i < n && unit(i) >= 0x800) break;
        } else {
            if (end - out < 2) break;
            out[0] = static_cast<unsigned char>(0xC0 | c >> 6);
            out[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
            out += 2;
            ++i;
        }
    }
    return {i, out};
}

}  // namespace

int convert_pass(const StepData &d, Pass &p) {
    if (d.target == Target::utf16le && p.skip == 0) return to_utf16(d, p);

    // Staged: into a UTF-16 buffer of at most as many units as the output
    // may take, then stored, less the units still to skip.
    const size_t least = least_bytes_per_unit(d.target);
    unsigned char stage[kStageUnits * 2];
    for (;;) {
        const size_t want = static_cast<size_t>(p.outend - p.out) / least + static_cast<size_t>(p.skip);
        const size_t cap = std::min(kStageUnits, want);
        Pass s = p;
        s.out = stage;
        s.outend = stage + cap * 2;
        s.irreversible = 0;
        const int status = to_utf16(d, s);
        size_t n = static_cast<size_t>(s.out - stage) / 2;
        size_t drop = std::min(n, static_cast<size_t>(p.skip));
        Encoded e = encode(d.target, stage + 2 * drop, n - drop, p.out, p.outend);
        const bool filled = e.units < n - drop;
        if (filled) {
            // Units of varying length filled the output first: convert again
            // as far as the units that fit, so that the input stands exactly
            // behind them.
            s = p;
            s.out = stage;
            s.outend = stage + 2 * (drop + e.units);
            s.irreversible = 0;
            to_utf16(d, s);
            n = static_cast<size_t>(s.out - stage) / 2;
            drop = std::min(n, static_cast<size_t>(p.skip));
            e = encode(d.target, stage + 2 * drop, n - drop, p.out, p.outend);
        }
        p.skip -= static_cast<int>(drop);
        p.out = e.out;
        p.in = s.in;
        p.irreversible += s.irreversible;
        if (filled) return __GCONV_FULL_OUTPUT;
        // The stage, not the output, was full: go on.
        if (status == __GCONV_FULL_OUTPUT && cap < want && n > 0) continue;
        return status;
    }
}

}  // namespace wuk_gconv
