/* A module that the host must refuse: its version word and the entry point
 * it leaves out are chosen at build time. */
#include <stddef.h>
#include <stdint.h>

const int32_t _lib_version = FAKE_VERSION;

void *_icv_open(void) { return NULL; }
void *_icv_open_attr(int flags, void *reserved) { (void)flags; (void)reserved; return NULL; }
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
