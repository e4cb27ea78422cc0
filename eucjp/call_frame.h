// The frame of every call into the module on process-code values: the one
// loop that hands them to _icv_iconv under the call rules (call_rules.h),
// and the policy calls for faults in EUC-JP text. Its callers (the front
// end's runs and the gconv adapter) give it an output room and say what
// happens when the room runs out.
//
// Output is all or nothing a character: when a character does not fit,
// the frame takes back what the module counted for it (the module counts a
// replacement before it knows that it fits), asks the output for more room
// and tries again. When no more room comes, it stops at that character and
// names it, so that a caller may begin it in the room left and hold the
// rest. The descriptor's count is then exact for what was written.
#pragma once

#include <cstddef>
#include <cstdint>

#include "eucjp/call_rules.h"
#include "wuk-iconv/wuk_iconv.h"

namespace eucjp {

using IllegalHelper = int (*)(const unsigned char **inbuf, size_t *inbytesleft, unsigned char **outbuf,
                              size_t *outbytesleft, icv_state *cd, int n);
using InvalidHelper = int (*)(const unsigned char **inbuf, unsigned char **outbuf, size_t *outbytesleft,
                              icv_state *cd);

// The module's entry point and the policy helpers the frame calls.
struct ModuleCalls {
    ModuleIconv iconv;
    IllegalHelper illegal;              // invalid bytes of text
    InvalidHelper invalid;              // an incomplete character at the end of text; may be null when unused
    NonIdenticalHelper non_identical;   // the forms of a text's unmapped cells; may be null when unused
};

// Where the frame writes, [at, end), and what the caller does when a
// character does not fit there.
struct CallOutput {
    unsigned char *at;
    unsigned char *end;
    // Makes more room after what was written up to `at` (the front end
    // flushes; the adapter stores its block). True when the room is wider
    // then, and the character is tried again.
    bool (*more_room)(CallOutput &out);
    void *context;
};

// A character on its own, as the frame stops at it and the adapter holds it.
struct Character {
    enum Kind : uint32_t {
        none,
        value,         // a process-code value, as the module takes it
        invalid_byte,  // a byte of EUC-JP text at which no character starts
        text_cell,     // a value built from text, written as the forms of the text's bytes
    };
    // A text_cell code with this bit (which no value has) is the first letter
    // of a hex form text, written as the letter's form, uncounted.
    static constexpr uint32_t kFormLetter = 0x40000000;
    Kind kind = none;
    uint32_t code = 0;
};

// One character's UTF-16 output alone, written with cd's flags into `room`
// bytes at most, and what the module counted for it.
struct Alone {
    unsigned char utf16[ICV_MAX_OUTPUT_PER_VALUE];
    size_t bytes;
    uint32_t count;
};
Alone write_alone(const ModuleCalls &m, const icv_state &cd, Character c, size_t room = ICV_MAX_OUTPUT_PER_VALUE);

struct Values {
    const unsigned char *units;  // 4-byte values; a partial one at the end only when `last`
    size_t size;                 // in bytes
    bool last;                   // nothing follows: no hex form waits for more input
    bool from_text;              // built from EUC-JP text
};

enum class Outcome {
    done,            // every value given was taken, or the rest waits for more input
    no_room,         // `stopped` did not fit and no more room came
    refused,         // the module refused the value at `taken`, with `error`
    stopped_early,   // the module returned success without taking all it was given
    missing_helper,  // an unmapped cell of text, and no __icv_non_identical
};

struct Converted {
    Outcome outcome;
    size_t taken;       // bytes of values converted whole
    int error;          // with Outcome::refused: the module's errno
    Character stopped;  // with Outcome::no_room
};

// Converts the values through the module on cd into out.
//   - Unless `last`, only whole values are given, and under restoring flags
//     none from where a hex form may be cut by the end (restore_safe_end).
//   - Values from text under flags that write hex forms: the first letter
//     of a whole hex form text is written as its form, uncounted
//     (next_form_letter); unless `last`, none from where a form text may be
//     cut by the end.
//   - Values from text under a policy that writes the forms of unmapped
//     cells: no unmapped value reaches the module (call_rules.h). A call
//     that meets one is undone and the first is found; its forms are
//     written through the policy; the calls are kept short after a find
//     (UnmappedWindow).
Converted convert_values(const ModuleCalls &m, icv_state &cd, const Values &in, CallOutput &out);

enum class TextFault {
    invalid,    // no character starts at the first byte: __icv_illegal gets that byte
    incomplete  // the text ends inside a character: all of it goes to the policy of encode/cut_tail.h
};

enum class FaultOutcome {
    handled,    // written, or dropped under a discarding flag
    unhandled,  // no flag of cd handles it: the caller's error
    no_room,    // its replacement did not fit and no more room came
};

// The policy for a fault of `fault`'s kind in the text, `n` bytes from
// `bytes`: counted only when its output is written. `input_ends`: an
// incomplete character is cut by the real end of the whole input, not just
// by the end of what this caller has been given (encode/cut_tail.h).
FaultOutcome text_fault(const ModuleCalls &m, icv_state &cd, TextFault fault, const unsigned char *bytes, size_t n,
                        CallOutput &out, bool input_ends = false);

}  // namespace eucjp
