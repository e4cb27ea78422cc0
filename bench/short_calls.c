/*
 * Short strings through glibc's iconv(3), as programs convert them: each
 * one opens a descriptor, converts a 13-byte string and closes it. Prints
 * the mean nanoseconds of one open + iconv + close over COUNT of them,
 * after as many again untimed.
 * Usage: short_calls FROM TO COUNT
 */
#include <iconv.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static const char kInput[] = "abc \xa4\xa2\xa5\xab\xb4\xc1\xbb\xfa\n";

static int convert_once(const char *from, const char *to) {
    iconv_t cd = iconv_open(to, from);
    if (cd == (iconv_t)-1) return -1;
    char out[64];
    char *in = (char *)kInput, *op = out;
    size_t inleft = sizeof kInput - 1, outleft = sizeof out;
    const size_t n = iconv(cd, &in, &inleft, &op, &outleft);
    iconv_close(cd);
    return n == (size_t)-1 || inleft != 0 ? -1 : 0;
}

static long long now_ns(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

int main(int argc, char **argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: short_calls FROM TO COUNT\n");
        return 2;
    }
    const long count = atol(argv[3]);
    for (long i = 0; i < count; ++i)
        if (convert_once(argv[1], argv[2]) != 0) {
            perror("short_calls: iconv");
            return 1;
        }
    const long long start = now_ns();
    for (long i = 0; i < count; ++i) convert_once(argv[1], argv[2]);
    printf("%.1f\n", (double)(now_ns() - start) / (double)count);
    return 0;
}
