// One conversion run: input bytes in (EUC-JP text or process code), the
// module's UTF-16LE out, in fixed buffers, with the failure located by its
// offset in the input stream.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "icv_host.h"
#include "options.h"

namespace icvconv {

// Buffer sizes. The defaults keep a run in about a megabyte; tests shrink
// them to put buffer boundaries everywhere.
struct BufferSizes {
    size_t read = 64 * 1024;          // bytes asked of each read
    size_t units = 64 * 1024;         // process-code bytes per conversion call; a multiple of 4, at least 32
    size_t output = 12 * 64 * 1024;   // output buffer; 12 bytes per input byte never overflow it
    size_t string_limit = 32u << 20;  // --string: most process-code bytes held in memory
};

// The exported helpers the run needs besides the entry points.
struct ModuleHelpers {
    wchar_t (*get_eucwchar)(int code_set, uint8_t first, uint8_t second);
    int (*illegal)(const unsigned char **inbuf, size_t *inbytesleft, unsigned char **outbuf,
                   size_t *outbytesleft, icv_state *cd, int n);
    int (*invalid)(const unsigned char **inbuf, unsigned char **outbuf, size_t *outbytesleft, icv_state *cd);
};

// Looks the helpers up; returns the name of the first one missing, or null.
const char *find_module_helpers(const icv_module &module, ModuleHelpers &helpers);

struct ConversionRequest {
    const icv_module *module = nullptr;
    ModuleHelpers helpers{};
    InputForm input = InputForm::eucjp;
    uint32_t flags = 0;
    bool string_mode = false;
    BufferSizes sizes;
    // Fills up to size bytes; returns the count, 0 at the end, -1 on a failure.
    std::function<ssize_t(unsigned char *buffer, size_t size)> read;
    // Writes all bytes; false on a failure.
    std::function<bool(const unsigned char *data, size_t size)> write;
};

enum class Outcome {
    converted,
    conversion_error,  // the input cannot be converted under the flags given
    read_error,        // read returned -1
    write_error,       // write returned false
    resource_error     // out of memory, or the input too large for --string
};

struct ConversionReport {
    Outcome outcome = Outcome::converted;
    uint64_t error_offset = 0;   // conversion_error: stream offset of the offending input
    std::string error;           // conversion_error, resource_error: what was wrong
    uint64_t characters = 0;     // process-code values the module read
    uint64_t non_identical = 0;  // the module's count of characters not converted to themselves
    uint64_t bytes_written = 0;
    bool stopped_at_nul = false;  // --string: the string ended at a NUL value
    uint64_t nul_offset = 0;      // its stream offset
};

// Converts the whole input. Everything converted before a failure is
// written before it returns.
ConversionReport convert_stream(const ConversionRequest &request);

}  // namespace icvconv
