#!/bin/sh
# The loader finds its module where every inode number is above 2^32, as
# the interposer large_inodes.so makes it look: icvconv (the host library)
# converts, lists the module, and iconv(3) in a program of this build's
# word size converts through the gconv adapter. The probes first show the
# interposer in effect: a build without 64-bit file interfaces fails there.
# Usage: large_inodes_test.sh INTERPOSER PROBE_WIDE PROBE_NARROW ICVCONV
#        ICONV_CLIENT GCONV_DIR SAMPLE EXPECTED SCRATCH
set -eu
interposer=$1 wide=$2 narrow=$3 icvconv=$4 client=$5 gconv=$6 sample=$7 expected=$8 scratch=$9

fail() { echo "FAIL: $*"; exit 1; }
under() { LD_PRELOAD=$interposer "$@"; }

rm -rf "$scratch"
mkdir -p "$scratch"
under "$wide" "$sample" "$gconv" || fail "the interposer does not report large inode numbers"
under "$narrow" "$sample" "$gconv" || fail "calls without 64-bit file interfaces do not fail under the interposer"

under "$icvconv" -o "$scratch/icvconv.out" "$sample" || fail "icvconv cannot convert"
cmp "$expected" "$scratch/icvconv.out" || fail "icvconv converts differently"
under "$icvconv" --list > "$scratch/list.out" 2>&1 || { cat "$scratch/list.out"; fail "icvconv --list fails"; }
grep -q "wchar_t-eucJP -> UTF-16LE  version 1  $WUK_ICONV_MODULE_DIR/" "$scratch/list.out" ||
    { cat "$scratch/list.out"; fail "icvconv --list does not find the module in $WUK_ICONV_MODULE_DIR"; }

GCONV_PATH=$gconv under "$client" EUC-JP-WUK UTF-16LE "$sample" "$scratch/iconv.out" ||
    fail "iconv(3) cannot open or convert"
cmp "$expected" "$scratch/iconv.out" || fail "iconv(3) converts differently"
echo "large inode numbers: the module found and converting"
