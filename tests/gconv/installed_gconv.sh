#!/bin/sh
# Runs a command as if a package's files were installed in glibc's gconv
# directories, without touching the machine's glibc: for each
# usr/lib/TRIPLET/gconv that TREE holds files for, a copy of the system's
# directory gets TREE's files laid over it and is bound over the system's
# directory in a private mount namespace that only COMMAND and its children
# see, and the cache is rebuilt there the way the package's maintainer
# scripts rebuild it. GCONV_PATH is unset, so glibc reads its cache.
#
# Usage: installed_gconv.sh TREE SCRATCH COMMAND [ARG]...
#   TREE     a package's files as dpkg-deb -x lays them out
#   SCRATCH  a directory for the copies (emptied first)
# Exit status: COMMAND's; 77 when the namespace cannot be had (not root,
# or no unshare), for a test to report as skipped.
set -eu
[ $# -ge 3 ] || { echo "usage: installed_gconv.sh TREE SCRATCH COMMAND [ARG]..." >&2; exit 2; }
tree=$1 scratch=$2
shift 2

if [ "$(id -u)" -ne 0 ] || ! unshare -m true 2>/dev/null; then
    echo "installed_gconv: needs root and a private mount namespace" >&2
    exit 77
fi

# In the namespace: copy, lay over, rebuild, bind, run.
if [ "${WUK_INSTALLED_GCONV_INNER:-}" != 1 ]; then
    WUK_INSTALLED_GCONV_INNER=1 exec unshare -m --propagation private -- sh "$0" "$tree" "$scratch" "$@"
fi
unset WUK_INSTALLED_GCONV_INNER

rm -rf "$scratch"
mkdir -p "$scratch"
found=0
for packaged in "$tree"/usr/lib/*/gconv; do
    [ -d "$packaged" ] || continue
    system=/usr/lib/${packaged#"$tree/usr/lib/"}
    [ -d "$system" ] || { echo "installed_gconv: $system is missing (its C library is not installed)" >&2; exit 2; }
    copy=$scratch/$(echo "${packaged#"$tree/usr/lib/"}" | tr / _)
    cp -a "$system" "$copy"
    cp -a "$packaged/." "$copy/"
    mount --bind "$copy" "$system"
    # Under the system's path, as the postinst runs it: the cache records
    # the directory it was made for.
    iconvconfig --nostdlib -o "$system/gconv-modules.cache" "$system"
    found=1
done
[ "$found" -eq 1 ] || { echo "installed_gconv: $tree holds no usr/lib/*/gconv" >&2; exit 2; }
exec env -u GCONV_PATH "$@"
