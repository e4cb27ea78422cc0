// The state of one conversion run and how a failure is recorded in it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "icv_convert.h"
#include "output_buffer.h"
#include "unit_buffer.h"

namespace icv_front {

// The most output one input byte can cause: a hex form of six UTF-16 units
// for each byte of an illegal or unmapped value.
inline constexpr size_t kMaxOutputPerInputByte = 12;

// The least input a streaming call is given (a hex form and one value more),
// and the output that it can take in the worst case: the least output buffer.
inline constexpr size_t kLeastCallInput = 7 * 4;
inline constexpr size_t kLeastOutput = kLeastCallInput * kMaxOutputPerInputByte;

// The exported helpers a run needs besides the entry points.
struct ModuleHelpers {
    wchar_t (*get_eucwchar)(int code_set, uint8_t first, uint8_t second);
    int (*illegal)(const unsigned char **inbuf, size_t *inbytesleft, unsigned char **outbuf,
                   size_t *outbytesleft, icv_state *cd, int n);
    int (*invalid)(const unsigned char **inbuf, unsigned char **outbuf, size_t *outbytesleft, icv_state *cd);
};

struct Run {
    const icv_module *module = nullptr;
    ModuleHelpers helpers{};
    // Streaming: the run's descriptor. String mode: used only for the policy
    // applied to faults in the EUC-JP text, between the one-shot calls.
    icv_state *cd = nullptr;
    uint32_t flags = 0;
    bool string_mode = false;
    icv_read_fn read = nullptr;
    void *context = nullptr;
    UnitBuffer units;
    OutputBuffer out;
    uint64_t consumed = 0;      // process-code bytes the module read
    uint64_t string_count = 0;  // irreversible counts of the one-shot calls
    bool stopped = false;       // string mode ended at a NUL value: ignore the rest
    icv_convert_report report{};
};

// Records a failure. Always returns false.
bool fail(Run &r, int outcome, uint64_t offset, const char *what = "");

// Records the module's refusal (errno `error`) of the value at p, of which
// `left` bytes were given, read from the input at origin.
bool fail_at_value(Run &r, int error, const unsigned char *p, size_t left, uint64_t origin);

// "8F 21", at most 4 bytes shown; out must hold 12 bytes.
void hex_bytes(const unsigned char *data, size_t size, char *out);

}  // namespace icv_front
