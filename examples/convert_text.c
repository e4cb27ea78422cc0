/* convert_text: EUC-JP text from FILE (or standard input) to UTF-16LE on
 * standard output, through the installed wchar_t-eucJP_TO_UTF-16LE module
 * found by the host's default search. With -v the module's path goes to
 * standard error. Against an installed tree:
 *
 *   cc convert_text.c $(pkg-config --cflags --libs wuk_iconv) -o convert_text
 *
 * or with CMake, from this folder's CMakeLists.txt (find_package). */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <wuk-iconv/icv_convert.h>
#include <wuk-iconv/icv_host.h>

struct files {
    int in, out;
};

static ssize_t read_file(void *context, unsigned char *buffer, size_t size) {
    const struct files *f = (const struct files *)context;
    ssize_t n;
    do n = read(f->in, buffer, size);
    while (n < 0 && errno == EINTR);
    return n;
}

static int write_file(void *context, const unsigned char *data, size_t size) {
    const struct files *f = (const struct files *)context;
    while (size > 0) {
        const ssize_t n = write(f->out, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return -1;
        data += n;
        size -= (size_t)n;
    }
    return 0;
}

int main(int argc, char **argv) {
    int verbose = argc > 1 && strcmp(argv[1], "-v") == 0;
    const char *name = argc > 1 + verbose ? argv[1 + verbose] : NULL;
    struct files f = {STDIN_FILENO, STDOUT_FILENO};
    if (name != NULL && (f.in = open(name, O_RDONLY)) < 0) {
        fprintf(stderr, "%s: %s\n", name, strerror(errno));
        return 2;
    }

    icv_module module;
    char error[ICV_HOST_ERROR_MAX];
    if (icv_host_load(&module, NULL, ICV_HOST_EUCJP_WCHAR, ICV_HOST_UTF16LE, error, sizeof error) != 0) {
        fprintf(stderr, "%s\n", error);
        return 2;
    }
    if (verbose) fprintf(stderr, "module: %s\n", module.path);

    icv_convert_options options;
    icv_convert_default_options(&options);
    icv_convert_report report;
    const int outcome = icv_convert_stream(&module, &options, read_file, write_file, &f, &report);
    icv_host_unload(&module);
    switch (outcome) {
    case ICV_CONVERTED:
        if (report.irreversible > 0)
            fprintf(stderr, "%llu characters without a Unicode counterpart became U+FFFD\n",
                    (unsigned long long)report.irreversible);
        return 0;
    case ICV_CONVERSION_ERROR:
        fprintf(stderr, "%s at byte offset %llu\n", report.error, (unsigned long long)report.error_offset);
        return 1;
    case ICV_READ_ERROR: perror("read"); return 2;
    case ICV_WRITE_ERROR: perror("write"); return 2;
    default: fprintf(stderr, "%s\n", report.error); return 2;
    }
}
