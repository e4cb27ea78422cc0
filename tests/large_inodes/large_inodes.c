/*
 * An LD_PRELOAD interposer that makes every file look as if it lived on a
 * file system with inode numbers above 2^32 (overlayfs with xino, large
 * XFS volumes, NFS). The 64-bit calls of the stat and readdir families
 * report the real inode number with bit 40 set; the 32-bit calls, which
 * cannot hold it, fail with EOVERFLOW as the C library's do on such a file
 * system. On a 64-bit system every call is 64-bit and reports the large
 * number.
 */
#undef _FILE_OFFSET_BITS
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <sys/stat.h>

#define LARGE_INODE_BIT ((uint64_t)1 << 40)
#define NARROW (sizeof(ino_t) < sizeof(uint64_t))

static int widen_stat(int result, struct stat64 *st) {
    if (result == 0) st->st_ino |= LARGE_INODE_BIT;
    return result;
}

static int real_fstatat64(int dir, const char *path, struct stat64 *st, int flags) {
    int (*real)(int, const char *, struct stat64 *, int) =
        (int (*)(int, const char *, struct stat64 *, int))dlsym(RTLD_NEXT, "fstatat64");
    return widen_stat(real(dir, path, st, flags), st);
}

int fstatat64(int dir, const char *path, struct stat64 *st, int flags) { return real_fstatat64(dir, path, st, flags); }
int stat64(const char *path, struct stat64 *st) { return real_fstatat64(AT_FDCWD, path, st, 0); }
int lstat64(const char *path, struct stat64 *st) { return real_fstatat64(AT_FDCWD, path, st, AT_SYMLINK_NOFOLLOW); }
int fstat64(int fd, struct stat64 *st) { return real_fstatat64(fd, "", st, AT_EMPTY_PATH); }

/* The calls a program built without 64-bit file interfaces makes. */
static int narrow_fstatat(int dir, const char *path, struct stat *st, int flags) {
    struct stat64 wide;
    if (real_fstatat64(dir, path, &wide, flags) != 0) return -1;
    if (NARROW) {
        errno = EOVERFLOW;
        return -1;
    }
    /* A 64-bit system: struct stat is struct stat64. */
    *st = *(struct stat *)&wide;
    return 0;
}

int fstatat(int dir, const char *path, struct stat *st, int flags) { return narrow_fstatat(dir, path, st, flags); }
int stat(const char *path, struct stat *st) { return narrow_fstatat(AT_FDCWD, path, st, 0); }
int lstat(const char *path, struct stat *st) { return narrow_fstatat(AT_FDCWD, path, st, AT_SYMLINK_NOFOLLOW); }
int fstat(int fd, struct stat *st) { return narrow_fstatat(fd, "", st, AT_EMPTY_PATH); }

static struct dirent64 *real_readdir64(DIR *d) {
    struct dirent64 *(*real)(DIR *) = (struct dirent64 * (*)(DIR *)) dlsym(RTLD_NEXT, "readdir64");
    struct dirent64 *e = real(d);
    if (e != 0) e->d_ino |= LARGE_INODE_BIT;
    return e;
}

struct dirent64 *readdir64(DIR *d) { return real_readdir64(d); }

struct dirent *readdir(DIR *d) {
    struct dirent64 *e = real_readdir64(d);
    if (e == 0) return 0;
    if (NARROW) {
        errno = EOVERFLOW;
        return 0;
    }
    return (struct dirent *)e;
}
