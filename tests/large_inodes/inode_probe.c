/*
 * Checks the interposer bites: stats a file and reads the directory
 * holding it, and prints what it saw. Built twice: with the build's
 * 64-bit file interfaces ("wide": the inode numbers above 2^32 must come
 * through), and without them ("narrow": on a 32-bit system the calls must
 * fail with EOVERFLOW).
 * Usage: inode_probe FILE DIR; exit 0 when it saw what its build expects.
 */
#ifdef PROBE_NARROW
#undef _FILE_OFFSET_BITS
#endif
#include <dirent.h>
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

int main(int argc, char **argv) {
    if (argc != 3) return 2;
    const int narrow = sizeof(ino_t) < sizeof(uint64_t);
    const uint64_t large = (uint64_t)1 << 32;
    struct stat st;
    const int stat_result = stat(argv[1], &st);
    const int stat_errno = errno;
    DIR *d = opendir(argv[2]);
    if (d == 0) return 2;
    errno = 0;
    struct dirent *e = readdir(d);
    const int readdir_errno = errno;
    int ok;
    if (narrow) {
        ok = stat_result != 0 && stat_errno == EOVERFLOW && e == 0 && readdir_errno == EOVERFLOW;
        printf("narrow: stat %s, readdir %s\n", strerror(stat_errno), strerror(readdir_errno));
    } else {
        ok = stat_result == 0 && (uint64_t)st.st_ino >= large && e != 0 && (uint64_t)e->d_ino >= large;
        printf("wide: stat ino %llu, readdir ino %llu\n", (unsigned long long)st.st_ino,
               e ? (unsigned long long)e->d_ino : 0ULL);
    }
    closedir(d);
    return ok ? 0 : 1;
}
