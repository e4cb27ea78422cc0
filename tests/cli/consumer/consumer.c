/* Converts a short EUC-JP text through the installed module and prints the
 * module's path, the UTF-16LE bytes and the non-identical count. */
#include <stdint.h>
#include <stdio.h>

#include "eucjp_text.h"
#include "icv_host.h"

int main(void) {
    icv_module m;
    char error[ICV_HOST_ERROR_MAX];
    if (icv_host_load(&m, CONSUMER_MODULE_DIR, "wchar_t-eucJP", "UTF-16LE", error, sizeof error) != 0) {
        fprintf(stderr, "%s\n", error);
        return 1;
    }
    wchar_t (*get)(int, uint8_t, uint8_t) = (wchar_t (*)(int, uint8_t, uint8_t))icv_host_symbol(&m, "__get_eucwchar");
    if (get == NULL) {
        fprintf(stderr, "no __get_eucwchar\n");
        return 1;
    }

    /* "日本 A ①" and the unmapped cell A9 A1 */
    static const unsigned char text[] = {0xC6, 0xFC, 0xCB, 0xDC, ' ', 'A', ' ', 0xAD, 0xA1, 0xA9, 0xA1};
    unsigned char codes[4 * sizeof text];
    size_t n = 0;
    for (size_t pos = 0; pos < sizeof text;) {
        eucjp_char c;
        const int len = eucjp_next_char(text + pos, sizeof text - pos, &c);
        if (len <= 0) return 1;
        const uint32_t value = (uint32_t)get(c.code_set, c.first, c.second);
        for (int i = 0; i < 4; ++i) codes[n++] = (unsigned char)(value >> (8 * i));
        pos += (size_t)len;
    }

    icv_state *cd = m.open();
    if (cd == ICV_OPEN_FAILED) return 1;
    unsigned char out[64];
    char *in = (char *)codes;
    size_t inleft = n;
    char *op = (char *)out;
    size_t outleft = sizeof out;
    const size_t count = m.iconv(cd, &in, &inleft, &op, &outleft);
    m.close(cd);
    if (count == (size_t)-1) return 1;

    printf("module: %s\n", m.path);
    printf("utf16le:");
    for (size_t i = 0; i < sizeof out - outleft; ++i) printf(" %02X", out[i]);
    printf("\nnon-identical: %zu\n", count);
    icv_host_unload(&m);
    return 0;
}
