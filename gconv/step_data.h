// What gconv_init leaves in a step's __data: read-only afterwards, shared by
// every iconv_t and thread that opens the same pair. A step converts one of
// ours to a Unicode form (forward) or back; the direction comes first in
// either's data, so that gconv reads it before it knows which it has.
#pragma once

#include <type_traits>

#include "encode/encode_frame.h"
#include "eucjp/call_frame.h"
#include "gconv/charsets.h"
#include "wuk-iconv/icv_host.h"
#include "gconv/process_module.h"
#include "wuk-iconv/wuk_iconv.h"

namespace wuk_gconv {

using eucjp::IllegalHelper;

enum class Direction : uint32_t { forward, back };

struct StepData {
    Direction direction;       // forward
    const icv_module *module;  // the process's module (process_module.h), kept while the adapter is loaded
    IllegalHelper illegal;     // the module's __icv_illegal, for invalid EUC-JP bytes
    eucjp::NonIdenticalHelper non_identical;  // its __icv_non_identical, for the text's unmapped cells
    icv_state descriptor;   // as the module opened it with the variant's flags; copied for each call
    Source source;
    Target target;
};

struct BackStepData {
    Direction direction;       // back
    const icv_module *module;  // the process's module into `target` (process_module.h)
    icv_state descriptor;      // as the module opened it with the variant's flags; copied for each call
    encode::Source source;
    Source target;
};

// The direction of a step's data, either kind: the first member of a
// standard-layout structure shares its address.
inline Direction direction_of(const void *data) { return *static_cast<const Direction *>(data); }
static_assert(std::is_standard_layout_v<StepData> && std::is_standard_layout_v<BackStepData>);

}  // namespace wuk_gconv
