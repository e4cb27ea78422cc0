/* A module that the host or the front end must refuse: its version word,
 * the entry point it leaves out and the builder it exports are chosen at
 * build time. Opening a descriptor always fails. */
#include <stddef.h>
#include <stdint.h>

const int32_t _lib_version = FAKE_VERSION;

void *_icv_open(void) { return (void *)(intptr_t)-1; }
void *_icv_open_attr(int flags, void *reserved) { (void)flags; (void)reserved; return (void *)(intptr_t)-1; }
void _icv_close(void *cd) { (void)cd; }
int _icv_iconvctl(void *cd, int request, int *arg) { (void)cd; (void)request; (void)arg; return 0; }
size_t _icv_iconv(void *cd, char **in, size_t *inleft, char **out, size_t *outleft) {
    (void)cd; (void)in; (void)inleft; (void)out; (void)outleft;
    return 0;
}
#ifndef FAKE_WITHOUT_ICONVSTR
size_t _icv_iconvstr(char *in, size_t *inlen, char *out, size_t *outlen, int flags) {
    (void)in; (void)inlen; (void)out; (void)outlen; (void)flags;
    return 0;
}
#endif

#ifdef FAKE_BUILDER_OFF_BY_ONE
/* The eucJP process-code builder but for one byte at the end of a range:
 * a JIS X 0208 second byte FE builds the value of FD. */
wchar_t __get_eucwchar(int code_set, uint8_t first, uint8_t second) {
    const uint32_t hi = first & 0x7Fu;
    const uint32_t lo = (second == 0xFE ? 0xFD : second) & 0x7Fu;
    switch (code_set) {
    case 0: return (wchar_t)first;
    case 1: return (wchar_t)(0x30000000u | hi << 7 | lo);
    case 2: return (wchar_t)(0x10000000u | hi);
    default: return (wchar_t)(0x20000000u | hi << 7 | (second & 0x7Fu));
    }
}
int __icv_illegal(const unsigned char **in, size_t *inleft, unsigned char **out, size_t *outleft, void *cd, int n) {
    (void)in; (void)inleft; (void)out; (void)outleft; (void)cd; (void)n;
    return 0;
}
int __icv_invalid(const unsigned char **in, unsigned char **out, size_t *outleft, void *cd) {
    (void)in; (void)out; (void)outleft; (void)cd;
    return 0;
}
#endif
