/* Converts a short EUC-JP text through the installed module, by hand with
 * the splitter and the builder and again with icv_convert_stream, and
 * prints the module's path, the UTF-16LE bytes and the non-identical count
 * of each. */
#include <stdint.h>
#include <stdio.h>

#include <string.h>

#include <wuk-iconv/eucjp_text.h>
#include <wuk-iconv/icv_convert.h>
#include <wuk-iconv/icv_host.h>

struct memory_stream {
    const unsigned char *in;
    size_t in_left;
    unsigned char out[64];
    size_t out_used;
};

static ssize_t read_memory(void *context, unsigned char *buffer, size_t size) {
    struct memory_stream *s = (struct memory_stream *)context;
    const size_t n = size < s->in_left ? size : s->in_left;
    memcpy(buffer, s->in, n);
    s->in += n;
    s->in_left -= n;
    return (ssize_t)n;
}

static int write_memory(void *context, const unsigned char *data, size_t size) {
    struct memory_stream *s = (struct memory_stream *)context;
    if (size > sizeof s->out - s->out_used) return -1;
    memcpy(s->out + s->out_used, data, size);
    s->out_used += size;
    return 0;
}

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

    /* The same text through the host's front end, read a byte at a time. */
    struct memory_stream stream = {text, sizeof text, {0}, 0};
    icv_convert_options options;
    icv_convert_default_options(&options);
    options.read_size = 1;
    icv_convert_report report;
    if (icv_convert_stream(&m, &options, read_memory, write_memory, &stream, &report) != ICV_CONVERTED) {
        fprintf(stderr, "icv_convert_stream: %s\n", report.error);
        return 1;
    }
    printf("stream utf16le:");
    for (size_t i = 0; i < stream.out_used; ++i) printf(" %02X", stream.out[i]);
    printf("\nstream irreversible: %llu\n", (unsigned long long)report.irreversible);
    icv_host_unload(&m);

    /* With no directory: the module directory of the installed package. */
    if (icv_host_load(&m, NULL, ICV_HOST_EUCJP_WCHAR, ICV_HOST_UTF16LE, error, sizeof error) != 0) {
        fprintf(stderr, "%s\n", error);
        return 1;
    }
    printf("default module: %s\n", m.path);
    icv_host_unload(&m);
    return 0;
}
