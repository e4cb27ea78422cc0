// The kernels of the fast run, for each target. They differ only in speed:
// the scalar one is the reference the others are tested against, and the
// fallback on CPUs without the vector units. Each module chooses one when
// it is loaded (its kernel_select.cpp: an ifunc resolver on cpuid).
//
// A block writes whole vectors; where it takes fewer units than a vector
// holds, the bytes past those it took are written back as they were (the
// room covers them: a block needs kUnits cells of the longest kind), so no
// byte beyond the output pointer changes.
#pragma once

#include <emmintrin.h>
#include <tmmintrin.h>

#include <cstddef>
#include <cstdint>

#include "common/pack_table.h"
#include "common/stack_alignment.h"
#include "common/variants.h"
#include "from_unicode/fast_run.h"
#include "wchar/euc_decode.h"

namespace wuk {
namespace blocks {

// The bytes of new where mask is set, of what out holds elsewhere.
[[gnu::target("sse2"), gnu::always_inline]] inline void store_masked(unsigned char *out, __m128i fresh, __m128i mask) {
    const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i *>(out));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_or_si128(_mm_and_si128(mask, fresh), _mm_andnot_si128(mask, old)));
}

// Byte lanes below n.
[[gnu::target("sse2"), gnu::always_inline]] inline __m128i bytes_below(size_t n) {
    const __m128i lanes = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    return _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(n)), lanes);
}

// The first n bytes of fresh at out (n at most 16). Exact: the others as
// they were; else fresh whole.
template <bool Exact>
[[gnu::target("sse2"), gnu::always_inline]] inline void put_vector(unsigned char *out, __m128i fresh, size_t n) {
    if constexpr (Exact)
        store_masked(out, fresh, bytes_below(n));
    else
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), fresh);
}

// 16-bit lanes of the units that end a run by a stop asked for. (A
// surrogate ends it too, being neither ASCII nor a cell: it has none.)
[[gnu::target("sse2"), gnu::always_inline]] inline __m128i stop_units(__m128i v, unsigned stops) {
    __m128i stop = _mm_setzero_si128();
    if ((stops & kStopAtNul) != 0) stop = _mm_cmpeq_epi16(v, _mm_setzero_si128());
    if ((stops & kStopAtLetters) != 0) {
        stop = _mm_or_si128(stop, _mm_cmpeq_epi16(v, _mm_set1_epi16(static_cast<short>(kIllegalPrefix[0]))));
        stop = _mm_or_si128(stop, _mm_cmpeq_epi16(v, _mm_set1_epi16(static_cast<short>(kNonIdenticalPrefix[0]))));
    }
    return stop;
}

// 16-bit lanes of ASCII units (no bit above the seventh).
[[gnu::target("sse2"), gnu::always_inline]] inline __m128i ascii_lanes(__m128i v) {
    return _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(static_cast<short>(0xFF80))), _mm_setzero_si128());
}

// Whether the unit at in is ASCII: only then are 16 ASCII units tried.
inline bool starts_ascii(const unsigned char *in) { return in[1] == 0 && in[0] < 0x80; }

// 16 ASCII units from in, none a stop: their cells, AsciiBytes each (1: the
// byte; 4: the byte as a little-endian value), and true; else false with
// nothing written. Code set 0 is ASCII: an ASCII unit's cell is its byte.
template <size_t AsciiBytes>
[[gnu::target("sse2"), gnu::always_inline]] inline bool ascii16(const unsigned char *in, unsigned char *&out,
                                                                unsigned stops) {
    static_assert(AsciiBytes == 1 || AsciiBytes == 4);
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 16));
    const __m128i bad = _mm_or_si128(_mm_andnot_si128(ascii_lanes(_mm_or_si128(a, b)), _mm_set1_epi16(-1)),
                                     _mm_or_si128(stop_units(a, stops), stop_units(b, stops)));
    if (_mm_movemask_epi8(bad) != 0) return false;
    if constexpr (AsciiBytes == 1) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_packus_epi16(a, b));
    } else {
        const __m128i zero = _mm_setzero_si128();
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi16(a, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 16), _mm_unpackhi_epi16(a, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 32), _mm_unpacklo_epi16(b, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 48), _mm_unpackhi_epi16(b, zero));
    }
    out += 16 * AsciiBytes;
    return true;
}

// The SSE2 blocks: 16 ASCII units at a time; anything else one by one.
template <typename Target>
struct Sse2Blocks {
    static constexpr size_t kUnits = 16;
    [[gnu::target("sse2")]] static size_t convert(const unsigned char *in, unsigned char *&out, unsigned stops) {
        return starts_ascii(in) && ascii16<Target::kAsciiBytes>(in, out, stops) ? kUnits : 0;
    }
};

// The shuffles that pack the cells of 8 lanes, indexed by the set of
// 2-byte ones (bit i: lane i): one byte of each lane, two of those.
inline constexpr unsigned cell_bytes_kept(unsigned wide, size_t lane) { return 1u + (wide >> lane & 1u); }
alignas(16) inline constexpr PackTable<unsigned char, 16> kCellPacking =
    make_pack_table<unsigned char, 16>(8, 2, cell_bytes_kept, static_cast<unsigned char>(0x80));

// The SSSE3 blocks: 16 ASCII units at a time, else 16 units looked up one
// by one and taken from the first up to the first that is neither ASCII
// nor a JIS X 0208 cell (code set 1), the cells' bytes of each 8 packed by
// a shuffle: text of mixed ASCII and kanji without a branch on either.
template <typename Target>
struct Ssse3Blocks {
    static constexpr size_t kUnits = 16;

    [[gnu::target("ssse3")]] static size_t convert(const unsigned char *in, unsigned char *&out, unsigned stops) {
        if (starts_ascii(in) && ascii16<Target::kAsciiBytes>(in, out, stops)) return kUnits;
        const __m128i e0 = cells8(in);
        const __m128i e1 = cells8(in + 16);
        const __m128i kanji0 = kanji_lanes(e0);
        const __m128i kanji1 = kanji_lanes(e1);
        // Both targets carry ASCII and JIS X 0208 cells.
        const __m128i good0 = _mm_andnot_si128(stop_units(_mm_loadu_si128(reinterpret_cast<const __m128i *>(in)), stops),
                                               _mm_or_si128(ascii_lanes(e0), kanji0));
        const __m128i good1 =
            _mm_andnot_si128(stop_units(_mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 16)), stops),
                             _mm_or_si128(ascii_lanes(e1), kanji1));
        const auto bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(good0, good1)));
        const auto leading = static_cast<size_t>(__builtin_ctz(~bits));  // at most 16
        // Whole blocks return a constant: the next block's loads then wait
        // on a predicted branch, not on this block's lookups.
        if (leading == 16) {
            // The second 8 cells take 8 bytes at least, all that the first
            // store can have written past its cells.
            put_cells<false>(e0, kanji0, 8, out);
            put_cells<Target::kAsciiBytes == 1>(e1, kanji1, 8, out);
            return 16;
        }
        if (leading >= 8) {
            put_cells<true>(e0, kanji0, 8, out);
            put_cells<true>(e1, kanji1, leading - 8, out);
            return leading;
        }
        put_cells<true>(e0, kanji0, leading, out);
        return leading;
    }

    // The cells of the 8 units from in, looked up one by one in two chains
    // of inserts, so that the loads of one do not wait on the inserts of
    // the other.
    [[gnu::target("ssse3"), gnu::always_inline]] static inline __m128i cells8(const unsigned char *in) {
        __m128i first = _mm_cvtsi32_si128(ucs2_to_euc_code(read_utf16le(in)));
        __m128i second = _mm_cvtsi32_si128(ucs2_to_euc_code(read_utf16le(in + 8)));
        first = _mm_insert_epi16(first, ucs2_to_euc_code(read_utf16le(in + 2)), 1);
        second = _mm_insert_epi16(second, ucs2_to_euc_code(read_utf16le(in + 10)), 1);
        first = _mm_insert_epi16(first, ucs2_to_euc_code(read_utf16le(in + 4)), 2);
        second = _mm_insert_epi16(second, ucs2_to_euc_code(read_utf16le(in + 12)), 2);
        first = _mm_insert_epi16(first, ucs2_to_euc_code(read_utf16le(in + 6)), 3);
        second = _mm_insert_epi16(second, ucs2_to_euc_code(read_utf16le(in + 14)), 3);
        return _mm_unpacklo_epi64(first, second);
    }

    // JIS X 0208 cells: both bytes' top bits set, and not kNoCell, which
    // has them too.
    [[gnu::target("ssse3"), gnu::always_inline]] static inline __m128i kanji_lanes(__m128i e) {
        const __m128i top_bits = _mm_set1_epi16(static_cast<short>(0x8080));
        return _mm_andnot_si128(_mm_cmpeq_epi16(e, _mm_set1_epi16(static_cast<short>(kNoCell))),
                                _mm_cmpeq_epi16(_mm_and_si128(e, top_bits), top_bits));
    }

    // The cells of lanes 0 to taken - 1 of e (kanji: the JIS X 0208 lanes).
    // Exact: no byte past them changes; else the whole vectors are stored.
    template <bool Exact>
    [[gnu::target("ssse3"), gnu::always_inline]] static inline void put_cells(__m128i e, __m128i kanji, size_t taken,
                                                                              unsigned char *&out) {
        if constexpr (Target::kAsciiBytes == 1) {
            // Lane i as its bytes in order: a kanji's lead byte is its high one.
            const __m128i swapped = _mm_or_si128(_mm_slli_epi16(e, 8), _mm_srli_epi16(e, 8));
            const __m128i lanes = _mm_or_si128(_mm_and_si128(kanji, swapped), _mm_andnot_si128(kanji, e));
            const unsigned wide =
                static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(kanji, _mm_setzero_si128()))) &
                ((1u << taken) - 1);
            const __m128i packed = _mm_shuffle_epi8(
                lanes, _mm_load_si128(reinterpret_cast<const __m128i *>(kCellPacking.at[wide])));
            // The lanes from taken on are in the count, one byte each.
            const size_t bytes = kCellPacking.count[wide] - (8 - taken);
            put_vector<Exact>(out, packed, bytes);
            out += bytes;
        } else {
            static_assert(Target::kAsciiBytes == 4);
            // A kanji's value: the tag of code set 1 over its bytes' low
            // seven bits, high then low; an ASCII cell's is its byte.
            const __m128i fields = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(e, 1), _mm_set1_epi16(0x3F80)),
                                                _mm_and_si128(e, _mm_set1_epi16(0x7F)));
            const __m128i low = _mm_or_si128(_mm_and_si128(kanji, fields), _mm_andnot_si128(kanji, e));
            const __m128i high = _mm_and_si128(kanji, _mm_set1_epi16(static_cast<short>(kTagCodeSet1 >> 16)));
            put_vector<Exact>(out, _mm_unpacklo_epi16(low, high), 4 * taken);
            if (taken > 4) put_vector<Exact>(out + 16, _mm_unpackhi_epi16(low, high), 4 * taken - 16);
            out += 4 * taken;
        }
    }
};

}  // namespace blocks

// Each kernel is flattened: the run and its block step are one loop, the
// block step compiled for the kernel's instructions.
// Without stops (the usual descriptor) the run is a copy of its own, with
// the tests of stops folded away.
template <typename Target>
[[gnu::flatten]] void run_kernel_scalar(Cursors *c, unsigned stops) {
    if (stops == 0)
        run_units<Target, NoBlocks>(*c, 0);
    else
        run_units<Target, NoBlocks>(*c, stops);
}

template <typename Target>
[[gnu::target("sse2"), gnu::flatten]] WUK_REALIGN_STACK void run_kernel_sse2(Cursors *c, unsigned stops) {
    if (stops == 0)
        run_units<Target, blocks::Sse2Blocks<Target>>(*c, 0);
    else
        run_units<Target, blocks::Sse2Blocks<Target>>(*c, stops);
}

template <typename Target>
[[gnu::target("ssse3"), gnu::flatten]] WUK_REALIGN_STACK void run_kernel_ssse3(Cursors *c, unsigned stops) {
    if (stops == 0)
        run_units<Target, blocks::Ssse3Blocks<Target>>(*c, 0);
    else
        run_units<Target, blocks::Ssse3Blocks<Target>>(*c, stops);
}

// Every kernel, by name, from the plainest up; the choice at load time is
// the last one the CPU runs (variants.h).
using NamedRunKernel = Variant<RunKernel>;
template <typename Target>
inline constexpr NamedRunKernel kRunKernels[] = {
    {"scalar", run_kernel_scalar<Target>, 0},
    {"sse2", run_kernel_sse2<Target>, kSse2},
    {"ssse3", run_kernel_ssse3<Target>, kSse2 | kSsse3},
};

}  // namespace wuk
