/* A small C client of iconv(3): converts one file and writes the result.
 * Usage: iconv_file FROM TO INPUT OUTPUT
 * Exit status 0 on success, 1 on a conversion error (reported with its
 * input position), 2 on a usage or file error. */
#include <errno.h>
#include <iconv.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Reads the whole file into a malloc'd buffer that the caller frees. On NULL from a failed open,
   *size is not set. */
static char *read_file(const char *path, size_t *size) {
    FILE *f = fopen(path, "rb");
    if (f == NULL) return NULL;
    size_t cap = 1 << 16, n = 0;
    char *data = malloc(cap);
    size_t got;
    while (data != NULL && (got = fread(data + n, 1, cap - n, f)) > 0) {
        n += got;
        /* Growing as soon as the buffer is full keeps fread from being asked for 0 bytes, whose 0
           result would end the loop early: at 65536 bytes read, cap becomes 131072. */
        if (n == cap) {
            char *bigger = realloc(data, cap * 2);
            /* A failed realloc leaves the old block allocated; the NULL then ends the loop. */
            if (bigger == NULL) free(data);
            data = bigger;
            cap *= 2;
        }
    }
    fclose(f);
    *size = n;
    return data;
}

int main(int argc, char **argv) {
    if (argc != 5) {
        fprintf(stderr, "usage: iconv_file FROM TO INPUT OUTPUT\n");
        return 2;
    }
    size_t size;
    char *input = read_file(argv[3], &size);
    FILE *out = fopen(argv[4], "wb");
    if (input == NULL || out == NULL) {
        fprintf(stderr, "iconv_file: cannot read %s or write %s\n", argv[3], argv[4]);
        return 2;
    }
    iconv_t cd = iconv_open(argv[2], argv[1]);
    if (cd == (iconv_t)-1) {
        fprintf(stderr, "iconv_file: iconv_open(%s, %s): %s\n", argv[2], argv[1], strerror(errno));
        return 2;
    }
    char buffer[4096];
    char *in = input;
    size_t left = size;
    int status = 0;
    for (;;) {
        char *o = buffer;
        size_t room = sizeof buffer;
        /* With no input left, the call becomes the closing reset, which flushes what the
           descriptor still holds. */
        const size_t n = left > 0 ? iconv(cd, &in, &left, &o, &room) : iconv(cd, NULL, NULL, &o, &room);
        /* Saved before fwrite, which may change errno. */
        const int error = errno;
        fwrite(buffer, 1, (size_t)(o - buffer), out);
        if (n != (size_t)-1) {
            /* Any output brings another round. */
            if (left == 0 && o == buffer) break;
            continue;
        }
        /* The buffer is already written out, and in and left have advanced. */
        if (error == E2BIG) continue;
        fprintf(stderr, "iconv_file: %s at byte %zu\n", strerror(error), (size_t)(in - input));
        status = 1;
        break;
    }
    iconv_close(cd);
    free(input);
    return fclose(out) == 0 ? status : 2;
}
