// _icv_iconv with a fuzzed flag word, descriptor set-up, input and output
// room: every call is checked against the reference model; the same input
// converted in pieces (output room split, resumed after E2BIG; input split,
// resumed after EINVAL) must give what one call gives; a control request
// then changes the descriptor and the input is converted again. Setup bits
// 6-7 pick the kernel of the fast run for all of it (0: the one _icv_iconv
// picks; 1 the scalar one, 2 SSE2, 3 one of the later kernels, by the
// replacement character's value); the one call is also repeated with every
// kernel this CPU runs.
//
// Input: u32 flags, u8 setup bits, u32 replacement character, u8 control
// request, u32 its argument, u8 counts (low nibble: output rooms, high
// nibble: input cuts), one u8 per room, one u16 per cut, then the eucJP
// process code to convert.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>

#include "fuzz/byte_reader.h"
#include "fuzz/descriptor_check.h"
#include "fuzz/guarded_region.h"
#include "fuzz/iconv_call.h"
#include "module/iconv_loop.h"
#include "module/ordinary_kernels.h"
#include "fuzz/require.h"
#include "wuk-iconv/wuk_iconv.h"

namespace {

using namespace fuzz;

constexpr size_t kMaxInput = 16 * 1024;

enum Setup : uint8_t {
    kBigEndian = 0x01,         // little_endian = 0
    kMarkPending = 0x02,       // bom_written = 0
    kOwnReplacement = 0x04,    // replacement_char from the input
    kOpenThenSet = 0x08,       // _icv_open and CTL_SET_BEHAVIOR instead of _icv_open_attr
    kStringMode = 0x10,        // string_mode = 1, as inside _icv_iconvstr
    kExactRoom = 0x20,         // the single call gets exactly the room it needs
    kKernelShift = 6,          // bits 6-7: 0 _icv_iconv, else a kernel (every kernel runs the one call)
};

// _icv_iconv with kernel K of the fast run.
template <size_t K>
size_t iconv_kernel(icv_state *cd, char **in, size_t *inleft, char **out, size_t *outleft) {
    return iconv_with_kernel(wuk::kOrdinaryKernels[K].fn, cd, in, inleft, out, outleft);
}
template <size_t... K>
constexpr auto kernel_entries(std::index_sequence<K...>) {
    return std::array<IconvEntry, sizeof...(K)>{iconv_kernel<K>...};
}
constexpr auto kKernelEntries = kernel_entries(std::make_index_sequence<std::size(wuk::kOrdinaryKernels)>());
static_assert(std::size(kKernelEntries) >= 3);

IconvEntry entry_of(uint8_t setup, uint32_t replacement) {
    const size_t pick = setup >> kKernelShift;
    if (pick == 0) return _icv_iconv;
    const size_t later = std::size(kKernelEntries) - 2;
    const size_t k = pick < 3 ? pick - 1 : 2 + replacement % later;
    if (!wuk::kOrdinaryKernels[k].runs_here()) return _icv_iconv;
    return kKernelEntries[k];
}

struct Params {
    uint32_t flags;
    uint8_t setup;
    uint32_t replacement;
    int request;
    int request_arg;
    std::vector<size_t> rooms;
    std::vector<size_t> cuts;
    Bytes input;
};

Params read_params(const uint8_t *data, size_t size) {
    ByteReader r{data, size};
    Params p;
    p.flags = take_u32(r);
    p.setup = take_u8(r);
    p.replacement = take_u32(r);
    p.request = take_u8(r);
    p.request_arg = static_cast<int>(take_u32(r));
    const uint8_t counts = take_u8(r);
    for (int i = 0; i < (counts & 0xF); ++i) p.rooms.push_back(take_u8(r));
    for (int i = 0; i < (counts >> 4); ++i) p.cuts.push_back(take_u16(r));
    p.input = take_rest(r);
    for (size_t &cut : p.cuts) cut %= p.input.size() + 1;
    std::sort(p.cuts.begin(), p.cuts.end());
    return p;
}

icv_state *open_descriptor(const Params &p) {
    icv_state *cd;
    if (p.setup & kOpenThenSet) {
        cd = _icv_open();
        require(cd != ICV_OPEN_FAILED, "open");
        checked_control(cd, CTL_SET_BEHAVIOR, static_cast<int>(p.flags));
    } else {
        cd = _icv_open_attr(static_cast<int>(p.flags), nullptr);
        require(cd != ICV_OPEN_FAILED, "open");
    }
    require(cd->behavior == p.flags && cd->non_identical_count == 0 && cd->string_mode == 0 &&
                cd->esc_history == nullptr && cd->bom_written == 1 && cd->little_endian == 1 &&
                cd->replacement_char == 0xFFFD,
            "open: flags and Unicode defaults");
    if (p.setup & kBigEndian) cd->little_endian = 0;
    if (p.setup & kMarkPending) cd->bom_written = 0;
    if (p.setup & kOwnReplacement) cd->replacement_char = p.replacement;
    if (p.setup & kStringMode) cd->string_mode = 1;
    return cd;
}

// The flush forms and an empty input change nothing.
void check_no_input_calls(icv_state *cd, const GuardedRegion &out_region) {
    const icv_state before = *cd;
    uint8_t *out = guarded_tail(out_region, 8);
    char *out_cursor = reinterpret_cast<char *>(out);
    size_t in_left = 5, out_left = 8;
    require(_icv_iconv(cd, nullptr, &in_left, &out_cursor, &out_left) == 0, "null inbuf returns 0");
    char *no_input = nullptr;
    require(_icv_iconv(cd, &no_input, &in_left, &out_cursor, &out_left) == 0, "null *inbuf returns 0");
    char some_input[1] = {'A'};
    char *in_cursor = some_input;
    size_t none = 0;
    require(_icv_iconv(cd, &in_cursor, &none, &out_cursor, &out_left) == static_cast<uint32_t>(cd->non_identical_count),
            "empty input returns the count");
    require(no_input == nullptr && in_cursor == some_input && none == 0 && in_left == 5, "input cursors kept");
    require(out_cursor == reinterpret_cast<char *>(out) && out_left == 8, "output cursors kept");
    require(same_descriptor(*cd, before), "descriptor kept");
}

// Converts the input in pieces: each call gets the next output room (then
// ample room), and the next input piece is appended after a success or an
// EINVAL. Returns the last call's outcome with all committed output.
CallOutcome convert_in_pieces(icv_state *cd, const Params &p, const GuardedRegion &in_region,
                              const GuardedRegion &out_region, IconvEntry iconv) {
    std::vector<size_t> bounds = p.cuts;
    bounds.push_back(p.input.size());
    size_t next_bound = 0, taken = 0, next_room = 0;
    Bytes pending;
    auto take_piece = [&] {
        pending.insert(pending.end(), p.input.begin() + taken, p.input.begin() + bounds[next_bound]);
        taken = bounds[next_bound++];
    };
    take_piece();

    CallOutcome total;
    for (int calls = 0;; ++calls) {
        require(calls < 64, "pieces make progress");
        const size_t room = next_room < p.rooms.size() ? p.rooms[next_room++] : ample_room(pending.size());
        const CallOutcome one = checked_iconv(cd, pending, room, in_region, out_region, iconv);
        total.written.insert(total.written.end(), one.written.begin(), one.written.end());
        total.consumed += one.consumed;
        total.error = one.error;
        pending.erase(pending.begin(), pending.begin() + static_cast<ptrdiff_t>(one.consumed));
        if (one.error == E2BIG) continue;
        if (one.error == EILSEQ || next_bound == bounds.size()) break;
        take_piece();
    }
    return total;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const GuardedRegion in_region = make_guarded_region(kMaxInput + 64);
    static const GuardedRegion out_region = make_guarded_region(ample_room(kMaxInput + 64));
    Params p = read_params(data, size);
    if (p.input.size() > kMaxInput) return -1;

    // A replacement of the tail, or the restoration of a hex form only when
    // it lies whole in one call's input, depend on where the input ends; so
    // input is split only when neither is asked for.
    if (p.flags & (uint32_t{FLAG_REPLACE_INVALID} | FLAG_MASK_RESTORE)) p.cuts.clear();

    icv_state *whole = open_descriptor(p);
    icv_state *pieces = open_descriptor(p);

    const Trace trace = model_conversion(p.input.data(), p.input.size(), model_of(whole));
    const size_t room = (p.setup & kExactRoom) ? trace.output.size() : ample_room(p.input.size());
    const IconvEntry iconv = entry_of(p.setup, p.replacement);
    const CallOutcome one = checked_iconv(whole, p.input, room, in_region, out_region, iconv);
    require(one.error != E2BIG, "ample room never gives E2BIG");

    // Every kernel gives the same one call, from the same descriptor state.
    for (size_t k = 0; k < std::size(wuk::kOrdinaryKernels); ++k) {
        if (!wuk::kOrdinaryKernels[k].runs_here()) continue;
        icv_state *again = open_descriptor(p);
        const CallOutcome same = checked_iconv(again, p.input, room, in_region, out_region, kKernelEntries[k]);
        require(same.error == one.error && same.consumed == one.consumed && same.written == one.written,
                "every kernel: same outcome");
        _icv_close(again);
    }

    check_no_input_calls(pieces, out_region);
    const CallOutcome split = convert_in_pieces(pieces, p, in_region, out_region, iconv);
    require(split.error == one.error, "pieces: same outcome");
    require(split.consumed == one.consumed, "pieces: same input consumed");
    require(split.written == one.written, "pieces: same output");
    require(static_cast<uint32_t>(pieces->non_identical_count) >= static_cast<uint32_t>(whole->non_identical_count),
            "pieces: count no lower");
    check_no_input_calls(pieces, out_region);

    // A control request, then the whole input once more under its effect.
    checked_control(whole, p.request % 9, p.request_arg);
    checked_iconv(whole, p.input, ample_room(p.input.size()), in_region, out_region, iconv);

    _icv_close(whole);
    _icv_close(pieces);
    return 0;
}
