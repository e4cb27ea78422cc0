/*
 * icv_host.h - a small stand-in for the host iconv framework: finds a
 * conversion module by its source and target names, loads it, checks its
 * interface version and entry points, and hands out typed entry points.
 *
 * Installed as <wuk-iconv/icv_host.h>; link with libicv_host (pkg-config
 * wuk_iconv, or the CMake target wuk_iconv::icv_host). None of these
 * functions keeps state between calls; each may be called from any thread.
 *
 * What the calls cost: loading (icv_host_load, icv_host_load_file) opens the
 * file with dlopen, looks up its entry points and helpers with dlsym, checks
 * its builder (about a thousand calls of __get_eucwchar) and opens and
 * closes one descriptor: tens of microseconds, once per module. Everything
 * after that reads the handle: icv_convert_stream (icv_convert.h) runs no
 * lookup and no check, and icv_host_symbol is one dlsym. Load a module once
 * and keep the handle for as long as it converts.
 */
#ifndef ICV_HOST_H
#define ICV_HOST_H

#include <stddef.h>
#include <stdint.h>

#include "wuk-iconv/wuk_iconv.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Environment variable naming the module directory; searched before the
 * default. */
#define ICV_HOST_DIR_ENV "WUK_ICONV_MODULE_DIR"

/* The source and target names of the wchar_t-eucJP_TO_UTF-16LE module, as
 * icv_host_load, icv_host_module_path and icv_host_list name them:
 *   icv_host_load(&m, NULL, ICV_HOST_EUCJP_WCHAR, ICV_HOST_UTF16LE, ...) */
#define ICV_HOST_EUCJP_WCHAR "wchar_t-eucJP"
#define ICV_HOST_UTF16LE "UTF-16LE"
/* The target of UTF-16LE_TO_eucJP, EUC-JP text; the way back to process code
 * is icv_host_load(&m, NULL, ICV_HOST_UTF16LE, ICV_HOST_EUCJP_WCHAR, ...). */
#define ICV_HOST_EUCJP "eucJP"

/* The longest module path kept, and a buffer size that holds every error
 * message of this header in full. */
enum { ICV_HOST_PATH_MAX = 4096, ICV_HOST_ERROR_MAX = 4096 + 256 };

/* The interface version the host speaks. */
enum { ICV_HOST_VERSION = 1 };

/* A loaded module: its path, its interface version and its entry points,
 * all set by a successful load, and what the load found out about it once,
 * so that no later call looks it up or checks it again: the helpers the
 * front end and the gconv adapter call (each null when the module does not
 * export it), whether its __get_eucwchar builds eucJP process code as the
 * EUC-JP text layer does, and a descriptor as _icv_open_attr(0) opens it,
 * from which a run takes a copy instead of opening one. Release it with
 * icv_host_unload. */
typedef struct icv_module {
    void *handle;
    char path[ICV_HOST_PATH_MAX];
    int32_t version;
    icv_state *(*open)(void);
    icv_state *(*open_attr)(int flags, void *reserved);
    void (*close)(icv_state *cd);
    int (*iconvctl)(icv_state *cd, int request, int *arg);
    size_t (*iconv)(icv_state *cd, char **inbuf, size_t *inbytesleft, char **outbuf, size_t *outbytesleft);
    size_t (*iconvstr)(char *inarray, size_t *inlen, char *outarray, size_t *outlen, int flags);
    wchar_t (*get_eucwchar)(int code_set, uint8_t first, uint8_t second);
    int (*illegal)(const unsigned char **inbuf, size_t *inbytesleft, unsigned char **outbuf, size_t *outbytesleft,
                   icv_state *cd, int n);
    int (*invalid)(const unsigned char **inbuf, unsigned char **outbuf, size_t *outbytesleft, icv_state *cd);
    int (*non_identical)(const unsigned char **inbuf, unsigned char **outbuf, size_t *outbytesleft, icv_state *cd,
                         int n);
    int eucjp_builder;  /* 1: __get_eucwchar builds the text layer's values */
    int has_initial;    /* 1: initial holds a descriptor (the open at load succeeded) */
    icv_state initial;
} icv_module;

/* The directories searched when no directory is given, in order: the
 * environment variable ICV_HOST_DIR_ENV when set and not empty, then the
 * module directory of the installed package, PREFIX/lib/TRIPLET/gconv/wuk-iconv
 * for the prefix the library was installed to (the configured one in a build
 * tree); pkg-config's moduledir variable names the same directory, and
 * CMake's wuk_iconv_MODULE_DIR does too and still does after the tree is
 * moved, when this one does not. Stores pointers to strings that live as long as the environment
 * variable is unchanged. Returns how many were stored (at most max). */
size_t icv_host_search_dirs(const char **dirs, size_t max);

/* Writes "<dir>/<from>_TO_<to>.so"; returns 0, or -1 when it does not fit. */
int icv_host_module_path(const char *dir, const char *from, const char *to, char *path, size_t size);

/* Loads the module for from -> to from dir, or from the first search
 * directory that holds its file when dir is null (a module there that
 * cannot be loaded is the error; no later directory is tried). Returns 0, or
 * -1 with a message naming the file and the fault in error (missing file,
 * unreadable, not loadable, wrong version, missing entry point), cut to
 * error_size bytes; error may be null. On failure nothing is loaded and
 * nothing needs unloading. */
int icv_host_load(icv_module *module, const char *dir, const char *from, const char *to, char *error,
                  size_t error_size);

/* The same for an explicit file path. */
int icv_host_load_file(icv_module *module, const char *path, char *error, size_t error_size);

/* Any other exported name of a loaded module (such as __get_eucwchar), or
 * null when it has none. */
void *icv_host_symbol(const icv_module *module, const char *name);

/* Closes the module and clears its entry points; unloading one that is not
 * loaded (or again) does nothing. Descriptors of the module must be closed
 * first. */
void icv_host_unload(icv_module *module);

/* Calls each(from, to, path, version, error, context) for every module file
 * "<from>_TO_<to>.so" in dir, in name order; version is 0 and error set when
 * the file cannot be loaded. Returns the number of files, or -1 with errno
 * set when the directory cannot be read. */
int icv_host_list(const char *dir,
                  void (*each)(const char *from, const char *to, const char *path, int32_t version,
                               const char *error, void *context),
                  void *context);

#ifdef __cplusplus
}
#endif

#endif /* ICV_HOST_H */
