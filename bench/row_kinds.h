// Row kinds that wuk_bench writes and wuk_bench_table looks rows up by.
#pragma once

#include <string>

// The row kind of a kernel of the fast run: "kernel:" and its name in the
// kernel table.
inline std::string kernel_kind(const char *name) { return std::string("kernel:") + name; }
