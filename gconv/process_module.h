// The module as this process loaded it for the adapter: found beside the
// adapter, loaded, its helpers looked up and its builder checked on the
// first gconv_init, then kept as long as the adapter is loaded (the adapter
// is linked not to be unloaded: see CMakeLists.txt), so that every later
// step and descriptor costs no dlopen, check or lookup.
#pragma once

#include "call_rules.h"
#include "icv_host.h"

namespace wuk_gconv {

using IllegalHelper = int (*)(const unsigned char **inbuf, size_t *inbytesleft, unsigned char **outbuf,
                              size_t *outbytesleft, icv_state *cd, int n);

struct ProcessModule {
    icv_module module;
    IllegalHelper illegal;  // the module's __icv_illegal, for invalid EUC-JP bytes
    icv_front::NonIdenticalHelper non_identical;  // its __icv_non_identical, for the text's unmapped cells
};

// The loaded and checked module, or null when it cannot be loaded or fails
// the check (tried again by the next call). Safe from any thread; read-only.
const ProcessModule *process_module();

}  // namespace wuk_gconv
