// The frame of every call into a reverse module (UTF-16LE in, EUC-JP text
// or eucJP process code out), for input in UTF-8, UTF-16LE or UCS-4 (the
// host's 32-bit words, glibc's INTERNAL). The gconv adapter and the front
// end's reverse runs call it a block at a time.
//
// It keeps no state of its own between calls: all of it is in the
// descriptor and in what the caller gives again. A call takes whole
// characters only and says exactly how many source bytes it took, so that
// the caller commits them and presents the rest again with more input or
// more room. Output is all or nothing a character.
//
// What the frame adds to the module's own rules:
//   - UTF-8 that is not well formed (overlongs, surrogates, values above
//     U+10FFFF, stray bytes; each maximal subpart one fault) goes to the
//     module's __icv_illegal with its bytes: hex forms of the UTF-8 bytes,
//     discarded, replaced, or refused with EILSEQ. UCS-4 words that are no
//     character (surrogates, above U+10FFFF) go there with their 4 bytes.
//   - Hex forms always carry the source's bytes: under a flag that writes
//     the forms of characters with no cell, those of UTF-8 or UCS-4 input
//     are written as the forms of their UTF-8 bytes (the module writes
//     those of UTF-16LE input itself, in UTF-16LE bytes).
//   - Under a flag that writes hex forms (and none that restores them),
//     the first letter of every whole hex form text in the input ("IL--41",
//     "NI--FF") is written as the "NI--" form(s) of that letter's source
//     bytes (its UTF-8 byte for UCS-4 input, as above), uncounted, so that
//     restoring gives the text back.
//   - Unless the block is the last, a tail that more input may change is
//     held back: a character cut by the block's end, and the start of a
//     hex form text (for restoring or for the letter's form).
//   - A character cut by the end of the whole input, where the caller
//     knows it, goes to the policy of cut_tail.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "wuk-iconv/icv_host.h"

namespace encode {

enum class Source : uint32_t {
    utf8,
    utf16le,
    ucs4,  // 32-bit words in the host's byte order
};

enum class Stop : uint32_t {
    end,         // every byte given was taken, or (not final) the rest is held back for more input
    no_room,     // E2BIG: the character at `consumed` does not fit in the room left
    illegal,     // EILSEQ: the character at `consumed` is refused (not well formed, or no cell)
    incomplete,  // EINVAL: the last block ends inside the character at `consumed`
};

// Marks Encoded::character for a fault that is no character: bytes that
// are not well formed.
inline constexpr uint32_t kNoCharacter = 0xFFFFFFFFu;

struct Encoded {
    size_t consumed;        // source bytes taken, whole characters (handled faults included)
    size_t produced;        // output bytes written
    Stop stop;
    int error;              // 0 with Stop::end, else E2BIG, EILSEQ or EINVAL
    size_t error_length;    // with illegal or incomplete: the source bytes of the fault at `consumed`
    uint32_t character;     // with illegal: the character refused, or kNoCharacter
    uint32_t irreversible;  // what the descriptor counted during the call
};

// Converts in[0..size) from `source` through the module m on cd (opened by
// m with the variant's flags) into out[0..room). `final`: nothing follows,
// so nothing is held back and an incomplete tail is a fault, unless
// FLAG_REPLACE_INVALID replaces it. `input_ends` (with `final`): the block
// ends the whole input, not just what this caller has been given, and a
// tail cut there takes the policy of cut_tail.h (its bytes discarded or
// written as forms under the illegal-input flags). A call given no input
// returns Stop::end with nothing done.
Encoded encode_block(const icv_module &m, icv_state &cd, Source source, const unsigned char *in, size_t size,
                     bool final, unsigned char *out, size_t room, bool input_ends = false);

// The most source bytes a call that is not final holds back: a hex form
// text but its last unit, in the widest source, and a word cut after it.
inline constexpr size_t kMostHeldBack = 5 * 4 + 3;

// The least output room in which every character, fault and form of one
// character fits: a hex form of six process-code values for each of four
// source bytes. A call given this much always takes something.
inline constexpr size_t kLeastRoom = 4 * 6 * ICV_PROCESS_CODE_BYTES;

}  // namespace encode
