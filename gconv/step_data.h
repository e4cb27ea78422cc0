// What gconv_init leaves in a step's __data: read-only afterwards, shared by
// every iconv_t and thread that opens the same pair.
#pragma once

#include "eucjp/call_frame.h"
#include "gconv/charsets.h"
#include "wuk-iconv/icv_host.h"
#include "gconv/process_module.h"
#include "wuk-iconv/wuk_iconv.h"

namespace wuk_gconv {

using eucjp::IllegalHelper;

struct StepData {
    const icv_module &module;  // the process's module (process_module.h), kept while the adapter is loaded
    IllegalHelper illegal;     // the module's __icv_illegal, for invalid EUC-JP bytes
    eucjp::NonIdenticalHelper non_identical;  // its __icv_non_identical, for the text's unmapped cells
    icv_state descriptor;   // as the module opened it with the variant's flags; copied for each call
    Source source;
    Target target;
};

}  // namespace wuk_gconv
