// Writes a gconv-modules file of the adapter to the path given: every
// variant of ours from and to each Unicode form. A second argument is
// put before the adapter's name (its folder, seen from glibc's directory).
#include <cstdio>

#include "gconv/charsets.h"

using namespace wuk_gconv;

int main(int argc, char **argv) {
    if (argc != 2 && argc != 3) return 2;
    const char *folder = argc == 3 ? argv[2] : "";
    std::FILE *f = std::fopen(argv[1], "w");
    if (f == nullptr) return 1;
    std::fprintf(f, "# EUC-JP text and eucJP process code through the wuk-iconv modules.\n"
                "#\tfrom\tto\tmodule\tcost\n");
    // glibc's module cache (iconvconfig) offers a charset as the source of a
    // chain through INTERNAL only when a module from INTERNAL to it is
    // listed too, and a charset listed so, with no module from it to
    // INTERNAL, makes glibc abort in iconv_open. So every variant names the
    // adapter both ways and to and from each form, and gconv_init refuses
    // the steps it cannot serve (restoring into anything but UTF-16LE, or
    // into process code): iconv_open then fails with EINVAL, as for any
    // unknown pair.
    for (const SourceName &s : kSources)
        for (const Variant &v : kVariants) {
            for (const TargetName &t : kTargets)
                std::fprintf(f, "module\t%s\t%s%s//\t%s%s\t%d\n", t.name, s.name, v.suffix, folder, kAdapterName,
                             kStepCost);
            for (const TargetName &t : kTargets)
                std::fprintf(f, "module\t%s%s//\t%s\t%s%s\t%d\n", s.name, v.suffix, t.name, folder, kAdapterName,
                             kStepCost);
        }
    return std::fclose(f) == 0 ? 0 : 1;
}
