// The state of a run and the steps the input readers drive: convert the
// process code gathered so far, hand text-level faults to the module's
// error policy, and finish.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "conversion.h"
#include "output_buffer.h"
#include "unit_buffer.h"

namespace icvconv {

// The most output one input byte can cause: a hex form of six UTF-16 units
// for each byte of an illegal or unmapped value.
inline constexpr size_t kMaxOutputPerInputByte = 12;

struct Converter {
    const icv_module *module = nullptr;
    ModuleHelpers helpers{};
    // Streaming: the run's descriptor. --string: used only for the policy
    // applied to faults in the EUC-JP text, between the one-shot calls.
    icv_state *cd = nullptr;
    uint32_t flags = 0;
    bool string_mode = false;
    UnitBuffer units;
    OutputBuffer out;
    uint64_t consumed = 0;      // process-code bytes the module read
    uint64_t string_count = 0;  // non-identical counts of the one-shot calls
    bool stopped = false;       // --string ended at a NUL value: ignore the rest
    ConversionReport report;
};

// Converts the values held. Unless the run ends here, a partial value and
// a possibly cut hex form stay for the next call. False on a failure, which
// the report then holds.
bool convert_units(Converter &c, bool run_ends);

// The two ways of converting: _icv_iconv on the run's descriptor, or one
// _icv_iconvstr call for all that is held (which ends a run).
bool convert_units_streaming(Converter &c, bool run_ends);
bool convert_units_one_shot(Converter &c);

// An invalid EUC-JP sequence at origin: `shown` bytes from lead are the
// sequence as seen, lead alone is the byte given to the policy (reading
// resumes at the byte after it). Without an illegal-input flag this is the
// run's failure.
bool text_illegal(Converter &c, const unsigned char *lead, size_t shown, uint64_t origin);

// An EUC-JP character cut by the end of the input: n bytes at origin.
bool text_incomplete(Converter &c, const unsigned char *bytes, size_t n, uint64_t origin);

// Converts what is left, makes the host's closing call and flushes.
bool finish_conversion(Converter &c);

// Records a failure. Always returns false.
bool fail(Converter &c, Outcome outcome, uint64_t offset, std::string what);

// Records the module's refusal (errno `error`) of the value at p, of which
// `left` bytes were given, read from the input at origin.
bool fail_at_value(Converter &c, int error, const unsigned char *p, size_t left, uint64_t origin);

// "8F 21"
std::string hex_bytes(const unsigned char *data, size_t size);

}  // namespace icvconv
