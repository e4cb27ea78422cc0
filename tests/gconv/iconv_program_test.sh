#!/bin/sh
# glibc's own iconv program through the build's gconv directory, against
# icvconv: the same bytes and the same exit status for each file, to
# UTF-16LE (the direct step) and to UTF-8 (through INTERNAL), with and
# without -c; and iconv -l names every charset.
# Usage: iconv_program_test.sh GCONV_DIR ICVCONV SCRATCH FILE...
set -u
gconv_dir=$1 icvconv=$2 scratch=$3
shift 3
mkdir -p "$scratch"
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# iconv -l lists every charset of the gconv-modules file.
listed=$(GCONV_PATH=$gconv_dir iconv -l)
for name in $(awk '$1 == "module" && $2 == "INTERNAL" { sub("//$", "", $3); print $3 }' "$gconv_dir/gconv-modules" | sort -u); do
    printf '%s\n' "$listed" | tr ', ' '\n\n' | grep -qx "$name//" || fail "iconv -l lacks $name"
done

# With the module missing beside the adapter, iconv(1) says that a library
# it needs cannot be reached, not whatever an earlier call left in errno.
mkdir -p "$scratch/no-module"
cp "$gconv_dir/gconv-modules" "$gconv_dir/EUC-JP-WUK.so" "$scratch/no-module/"
GCONV_PATH=$scratch/no-module iconv -f EUC-JP-WUK -t UTF-16LE "$1" > "$scratch/no-module.out" 2> "$scratch/no-module.err"
rc=$?
[ "$rc" -eq 1 ] || fail "module missing: exit status $rc, expected 1"
[ ! -s "$scratch/no-module.out" ] || fail "module missing: output written"
grep -q "failed to start conversion processing: Can not access a needed shared library" "$scratch/no-module.err" ||
    fail "module missing: $(cat "$scratch/no-module.err")"

for file in "$@"; do
    base=$(basename "$file")
    for c in "" "-c"; do
        "$icvconv" $c "$file" > "$scratch/$base.want16" 2> /dev/null
        want_rc=$?
        GCONV_PATH=$gconv_dir iconv $c -f EUC-JP-WUK -t UTF-16LE "$file" > "$scratch/$base.got16" 2> /dev/null
        got_rc=$?
        cmp -s "$scratch/$base.want16" "$scratch/$base.got16" || fail "$base $c: UTF-16LE output differs"
        [ "$want_rc" -eq "$got_rc" ] || fail "$base $c: exit status $got_rc, icvconv $want_rc"
        iconv -f UTF-16LE -t UTF-8 "$scratch/$base.want16" > "$scratch/$base.want8"
        GCONV_PATH=$gconv_dir iconv $c -f EUC-JP-WUK -t UTF-8 "$file" > "$scratch/$base.got8" 2> /dev/null
        got_rc=$?
        cmp -s "$scratch/$base.want8" "$scratch/$base.got8" || fail "$base $c: UTF-8 output differs"
        [ "$want_rc" -eq "$got_rc" ] || fail "$base $c: UTF-8 exit status $got_rc, icvconv $want_rc"
    done
    echo "checked $base"
done
rm -rf "$scratch"
[ "$failures" -eq 0 ] || exit 1
