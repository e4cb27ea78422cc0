// The interface version the modules from UTF-16LE speak.
#include "wuk-iconv/wuk_iconv.h"

extern "C" const int32_t _lib_version = 1;
