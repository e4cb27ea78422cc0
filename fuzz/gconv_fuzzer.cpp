// The gconv adapter inside glibc's iconv(3), loaded from this build's gconv
// directory as any program loads it, held to the host library's stream
// converter (icvconv's) on the same input: the same output and the same
// stop, whatever the output room and however the input is handed over.
//
// Input: u8 choice (bit 0 process code, bits 1-2 variant, bit 3 UTF-8 as
// the target, bit 4 //IGNORE), u8 output room, u8 piece size (0: whole),
// then the input.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "byte_reader.h"
#include "iconv_client.h"
#include "memory_stream.h"
#include "require.h"
#include "variant_cases.h"

namespace {

using namespace fuzz;

// Long enough for text to fill more than one of the adapter's decoder
// blocks (1024 values), so that hex forms meet their ends.
constexpr size_t kMaxInput = 4096;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    setenv("GCONV_PATH", WUK_GCONV_DIR, 1);
    setenv(ICV_HOST_DIR_ENV, WUK_MODULE_BUILD_DIR, 1);
    // glibc unloads a gconv object when its last iconv_t closes; the
    // fuzzer's coverage counters live in the adapter and the module, so
    // one descriptor stays open for the whole run to keep both loaded.
    static iconv_t kept = iconv_open("UTF-16LE", "EUC-JP-WUK");
    require(kept != reinterpret_cast<iconv_t>(-1), "the adapter loads");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ByteReader r{data, size};
    const uint8_t choice = take_u8(r);
    const size_t room = size_t{take_u8(r)} + 1;
    const size_t piece = take_u8(r);
    const Bytes rest = take_rest(r);
    if (rest.size() > kMaxInput) return 0;
    const std::string input(rest.begin(), rest.end());

    const bool text = (choice & 1) == 0;
    const VariantCase &v = kVariantCases[(choice >> 1) & 3];
    const bool utf8 = (choice & 8) != 0;
    const bool ignore = (choice & 16) != 0;
    const bool restore = (v.flags & FLAG_MASK_RESTORE) != 0;

    // What icvconv does: restoring only into UTF-16LE itself, //IGNORE as -c.
    uint32_t flags = utf8 ? v.flags & ~uint32_t{FLAG_MASK_RESTORE} : v.flags;
    if (ignore) flags = with_omit(flags);
    icv_convert_options o;
    icv_convert_default_options(&o);
    o.input = text ? ICV_CONVERT_EUCJP : ICV_CONVERT_WCHAR;
    o.flags = flags;
    // Buffers no larger than the input needs: each run sets them up anew.
    o.unit_size = 8 * kMaxInput;
    o.output_size = 16 * kMaxInput;
    const StreamResult want = convert_in_memory(input, o);
    require(want.report.outcome == ICV_CONVERTED || want.report.outcome == ICV_CONVERSION_ERROR,
            "the stream converter runs");

    const std::string from = std::string(text ? "EUC-JP-WUK" : "WCHAR_T-EUCJP") + v.suffix;
    const std::string to = std::string(utf8 ? "UTF-8" : "UTF-16LE") + (ignore ? "//IGNORE" : "");
    // A form cut between pieces is not restored: pieces for the others only.
    const size_t feed = piece == 0 || restore ? SIZE_MAX : piece;
    const IconvRun got = run_iconv(to.c_str(), from.c_str(), input, feed, room);
    require(got.opened, "the charset opens");

    std::string want_out = want.out;
    if (utf8) {
        const IconvRun u = run_iconv("UTF-8", "UTF-16LE", want.out);
        require(u.error == 0, "the expected output is UTF-16LE");
        want_out = u.out;
    }
    if (want.report.outcome == ICV_CONVERSION_ERROR) {
        const bool incomplete = std::string(want.report.error).find("incomplete") != std::string::npos;
        require(got.error == (incomplete ? EINVAL : EILSEQ), "the same fault stops both");
        require(got.position == want.report.error_offset, "at the same input byte");
        require(got.out == want_out, "after the same output");
    } else if (got.error == EINVAL && (flags & FLAG_REPLACE_INVALID)) {
        // The stream converter replaces a cut character at the end of the
        // input; iconv(3) callers get EINVAL and the rest of the output.
        const std::string replacement = utf8 ? "\xEF\xBF\xBD" : std::string("\xFD\xFF", 2);
        require(got.out + replacement == want_out, "all but the replaced tail");
    } else {
        require(got.error == 0, "both convert the whole input");
        require(got.position == input.size(), "all input taken");
        require(got.out == want_out, "the same output");
    }
    return 0;
}
