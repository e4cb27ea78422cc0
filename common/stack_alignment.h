// A 32-bit caller may keep only 4-byte stack alignment, while SSE and AVX
// spills and the sanitizers' stack frames assume 16 or more: every exported
// entry point that can reach vector code, and the vector code's own entry,
// realigns on entry. The 64-bit ABI guarantees the alignment.
#pragma once

#if defined(__i386__)
#define WUK_REALIGN_STACK __attribute__((force_align_arg_pointer))
#else
#define WUK_REALIGN_STACK
#endif
