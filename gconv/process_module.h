// The modules as this process loaded them for the adapter: each found
// beside the adapter and loaded (the load looks up its helpers, checks its
// builder and opens a descriptor to copy: icv_host.h) on the first
// gconv_init that needs it, then kept as long as the adapter is loaded (the
// adapter is linked not to be unloaded: see CMakeLists.txt), so that every
// later step and descriptor costs no dlopen, check or lookup.
#pragma once

#include "gconv/charset_names.h"
#include "wuk-iconv/icv_host.h"

namespace wuk_gconv {

using IllegalHelper = decltype(icv_module::illegal);

// The loaded forward module (process code to UTF-16LE), with the helpers
// the adapter calls, its builder agreeing and its descriptor opened; or
// null when it cannot be loaded or lacks one of them (tried again by the
// next call). Safe from any thread; read-only.
const icv_module *process_module();

// The same for the module from UTF-16LE into one of ours: EUC-JP text or
// process code.
const icv_module *back_module(Source target);

}  // namespace wuk_gconv
