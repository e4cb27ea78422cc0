#!/bin/sh
# The Debian packages of a build, made with cpack and checked without
# installing them on this machine:
# - the three packages (four where the build has the Python codecs) and
#   their control fields: names, Architecture,
#   Multi-Arch, Depends computed for this architecture (libc6 of its own
#   word size, never the amd64 multilib lib32* packages), the runtime's
#   maintainer scripts and its trigger on glibc's gconv directory;
# - the files: architecture-dependent ones only under usr/lib/TRIPLET, the
#   manual pages, the README and every page of doc/ it links, one doc
#   folder per package;
# - lintian: no errors, and no binary built without 64-bit file interfaces;
# - the same directly: on i386, no shipped binary or static library calls
#   a file interface of 32-bit offsets or inode numbers (lintian's own
#   list lacks stat);
# - the extracted tree converts: through the adapter's folder and glibc's
#   directory with GCONV_PATH, its icvconv and its Python codecs through
#   the module of the same tree;
# - the registration in gconv-modules.d: each module line names the adapter
#   in its folder, and the lines are the folder's pairs;
# - where a private mount namespace can be had (root), the tree laid over a
#   copy of glibc's gconv directory (installed_gconv.sh): converting
#   without GCONV_PATH, in every direction the registration lists, as
#   through the adapter's folder, and the packaged icvconv without /proc;
#   glibc's own cache put back, as unpacking libc6 does, loses the
#   charsets and the postinst run as dpkg runs a trigger brings them back;
#   the files removed and the postrm run leave glibc's cache byte for byte
#   as it was.
# Usage: package_test.sh BUILD_DIR SCRATCH SAMPLE EXPECTED_UTF16LE CLIENT ARCH TRIPLET
# CLIENT is the build's iconv(3) client: CLIENT FROM TO INPUT OUTPUT.
# ARCH is the dpkg architecture (amd64, i386), TRIPLET the multiarch one.
set -eu
build=$1 scratch=$2 sample=$3 expected=$4 client=$5 arch=$6 triplet=$7
here=$(cd "$(dirname "$0")" && pwd)
version=1.0.0

fail() { echo "FAIL: $*"; exit 1; }

rm -rf "$scratch"
mkdir -p "$scratch"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" > "$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log"; exit 1; }

# Package NAME: Multi-Arch and the part of Depends that must be there.
#   name              Multi-Arch  Depends (beyond what shlibdeps adds)
packages="wuk-iconv-gconv   same     -
libwuk-iconv-dev  same     wuk-iconv-gconv (= $version)
wuk-iconv-tools   foreign  wuk-iconv-gconv (= $version)"
python=python3-wuk-iconv
if grep -q '^set(CPACK_COMPONENTS_ALL "[^"]*python' "$build/CPackConfig.cmake"; then
    packages="$packages
$python no       wuk-iconv-gconv (= $version)"
else
    python=""
fi
found=$(ls "$scratch/out" | grep '\.deb$' | sort | tr '\n' ' ')
want=$(echo "$packages" | awk -v v="$version" -v a="$arch" '{ print $1 "_" v "_" a ".deb" }' | sort | tr '\n' ' ')
[ "$found" = "$want" ] || fail "packages: $found, expected $want"

echo "$packages" | while read -r name multi_arch depends; do
    deb=$scratch/out/${name}_${version}_$arch.deb
    field() { dpkg-deb -f "$deb" "$1"; }
    [ "$(field Package)" = "$name" ] || fail "$deb: Package $(field Package)"
    [ "$(field Architecture)" = "$arch" ] || fail "$name: Architecture $(field Architecture)"
    [ "$(field Multi-Arch)" = "$multi_arch" ] || fail "$name: Multi-Arch '$(field Multi-Arch)', expected $multi_arch"
    deps=$(field Depends)
    if [ "$depends" != - ]; then
        case ", $deps," in *", $depends,"*) ;; *) fail "$name: Depends '$deps' lacks '$depends'" ;; esac
    fi
    case "$deps" in *lib32* | *libc6-i386* | *:amd64* | *:i386*) fail "$name: Depends '$deps' names another architecture's packages" ;; esac
    # Whatever holds ELF objects needs its C library, of this architecture.
    files=$(dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|')
    if echo "$files" | grep -q '\.so$\|^/usr/bin/.'; then
        case "$deps" in *"libc6 (>= "*) ;; *) fail "$name: Depends '$deps' lacks libc6" ;; esac
    fi
    # Object code only under /usr/lib/TRIPLET (a Python extension in
    # Debian's folder of Python packages); one doc folder, the package's.
    allowed="^/usr/lib/$triplet/"
    [ "$name" != "$python" ] || allowed='^/usr/lib/python3/\(dist-packages/\)\?'
    outside=$(echo "$files" | grep '^/usr/lib/.' | grep -v "$allowed" || true)
    [ -z "$outside" ] || fail "$name: files outside /usr/lib/$triplet: $outside"
    docs=$(echo "$files" | sed -n 's|^/usr/share/doc/\([^/]*\)/.*|\1|p' | sort -u)
    [ "$docs" = "$name" ] || fail "$name: doc folders '$docs'"
    echo "$files" | grep -qx "/usr/share/doc/$name/copyright" || fail "$name: no copyright"
    echo "$name: $arch, Multi-Arch: $multi_arch, Depends: $deps"
done

runtime=$scratch/out/wuk-iconv-gconv_${version}_$arch.deb
tools=$scratch/out/wuk-iconv-tools_${version}_$arch.deb
gconv=/usr/lib/$triplet/gconv
# What each package must hold, beyond the checks above.
expect_files="$runtime $gconv/wuk-iconv/EUC-JP-WUK.so
$runtime $gconv/wuk-iconv/wchar_t-eucJP_TO_UTF-16LE.so
$runtime $gconv/wuk-iconv/UTF-16LE_TO_eucJP.so
$runtime $gconv/wuk-iconv/UTF-16LE_TO_wchar_t-eucJP.so
$runtime $gconv/wuk-iconv/gconv-modules
$runtime $gconv/gconv-modules.d/wuk-iconv.conf
$runtime /usr/share/man/man7/wuk-iconv-charsets.7.gz
$runtime /usr/share/doc/wuk-iconv-gconv/README.md
$tools /usr/bin/icvconv
$tools /usr/share/man/man1/icvconv.1.gz
$scratch/out/libwuk-iconv-dev_${version}_$arch.deb /usr/lib/$triplet/libicv_host.a
$scratch/out/libwuk-iconv-dev_${version}_$arch.deb /usr/lib/$triplet/pkgconfig/wuk_iconv.pc
$scratch/out/libwuk-iconv-dev_${version}_$arch.deb /usr/lib/$triplet/cmake/wuk_iconv/wuk_iconvConfig.cmake
$scratch/out/libwuk-iconv-dev_${version}_$arch.deb /usr/include/wuk-iconv/icv_convert.h"
echo "$expect_files" | while read -r deb path; do
    dpkg-deb -c "$deb" | awk '{ print $6 }' | grep -qx ".$path" || fail "$(basename "$deb") lacks $path"
done
# The README's pages: every doc/*.md of the tree, in doc/ beside it.
for page in "$here"/../../doc/*.md; do
    dpkg-deb -c "$runtime" | awk '{ print $6 }' | grep -qx "./usr/share/doc/wuk-iconv-gconv/doc/$(basename "$page")" ||
        fail "$(basename "$runtime") lacks the page doc/$(basename "$page")"
done
# The module once per architecture: in the adapter's folder only.
[ "$(dpkg-deb -c "$runtime" | grep -c 'wchar_t-eucJP_TO_UTF-16LE\.so$')" -eq 1 ] || fail "the module is not shipped once"

# The packages install together here: apt resolves their Depends against
# this machine's packages (an interpreter the Python codecs' Depends admits).
if command -v apt-get > /dev/null; then
    apt-get install -s -q "$scratch"/out/*.deb > "$scratch/apt-simulated.log" 2>&1 ||
        { cat "$scratch/apt-simulated.log"; fail "apt-get cannot install the packages"; }
fi

dpkg-deb -e "$runtime" "$scratch/control"
for script in postinst postrm; do
    grep -q iconvconfig "$scratch/control/$script" || fail "$script does not run iconvconfig"
done
[ "$(cat "$scratch/control/triggers")" = "interest-noawait $gconv" ] ||
    fail "trigger: '$(cat "$scratch/control/triggers")', expected interest-noawait $gconv"
# The Python codecs are byte-compiled on install, their compiled files
# removed before their own files go.
if [ -n "$python" ]; then
    dpkg-deb -e "$scratch/out/${python}_${version}_$arch.deb" "$scratch/control-python"
    grep -q "py3compile -p $python" "$scratch/control-python/postinst" || fail "$python: postinst does not byte-compile"
    grep -q "py3clean -p $python" "$scratch/control-python/prerm" || fail "$python: prerm does not remove the compiled files"
fi

if command -v lintian > /dev/null; then
    lintian --display-info --tag-display-limit 0 "$scratch"/out/*.deb > "$scratch/lintian.log" 2>&1 || true
    if grep -q '^E:' "$scratch/lintian.log"; then
        cat "$scratch/lintian.log"
        fail "lintian reports errors"
    fi
    if grep -q 'binary-file-built-without-LFS-support' "$scratch/lintian.log"; then
        grep 'binary-file-built-without-LFS-support' "$scratch/lintian.log"
        fail "lintian finds binaries built without 64-bit file interfaces"
    fi
    grep '^[WI]:' "$scratch/lintian.log" || echo "lintian: no errors, no warnings"
fi

# The extracted tree: every package laid out as dpkg would.
root=$scratch/root
for deb in "$scratch"/out/*.deb; do dpkg-deb -x "$deb" "$root"; done

# The file interfaces that i386 has in a 32-bit and a 64-bit form: built
# with _FILE_OFFSET_BITS=64, a binary calls only the second (stat64, ...).
if [ "$arch" = i386 ]; then
    narrow='creat fallocate fgetpos fopen freopen fseeko fsetpos fstat fstatat fstatfs fstatvfs ftello
ftruncate ftw getrlimit glob lockf lseek lstat mkostemp mkstemp mmap nftw open openat posix_fadvise
posix_fallocate pread preadv pwrite pwritev readdir readdir_r scandir sendfile setrlimit stat statfs statvfs
tmpfile truncate'
    find "$root" -type f \( -name '*.so' -o -name '*.a' -o -path '*/bin/*' \) | sort | while read -r file; do
        case "$file" in *.a) symbols=$(nm --undefined-only "$file" 2>/dev/null) ;;
                        *) symbols=$(nm -D --undefined-only "$file" 2>/dev/null) ;; esac
        used=$(echo "$symbols" | awk '$1 == "U" { sub(/@.*/, "", $2); print $2 }' | sort -u |
            grep -xF "$(echo $narrow | tr ' ' '\n')" | tr '\n' ' ') || true
        [ -z "$used" ] || fail "${file#"$root"} calls 32-bit file interfaces: $used"
    done
fi
for dir in "$root$gconv/wuk-iconv" "$root$gconv"; do
    rm -f "$scratch/got"
    GCONV_PATH=$dir "$client" EUC-JP-WUK UTF-16LE "$sample" "$scratch/got"
    cmp "$expected" "$scratch/got" || fail "conversion through $dir differs"
done
env -u WUK_ICONV_MODULE_DIR "$root/usr/bin/icvconv" -o "$scratch/got" "$sample"
cmp "$expected" "$scratch/got" || fail "the packaged icvconv converts differently"
env -u WUK_ICONV_MODULE_DIR "$root/usr/bin/icvconv" --version | grep -q "module: $root$gconv/wuk-iconv/" ||
    fail "the packaged icvconv does not load the runtime's module"
if [ -n "$python" ]; then
    env -u WUK_ICONV_MODULE_DIR PYTHONPATH="$root/usr/lib/python3/dist-packages" /usr/bin/python3 - "$sample" "$expected" \
        "$root$gconv/wuk-iconv/wchar_t-eucJP_TO_UTF-16LE.so" <<'PY' || fail "the packaged Python codecs do not convert as icvconv"
import sys, wuk_iconv
sample, expected, module = sys.argv[1:]
assert wuk_iconv.module_path() == module, wuk_iconv.module_path()
assert open(sample, "rb").read().decode("euc-jp-wuk") == open(expected, "rb").read().decode("utf-16-le")
PY
fi

# The registration in glibc's gconv-modules.d: every module line names the
# adapter in its folder (glibc looks for a bare name in its own directory;
# a direct step lost so can go unseen, its target reached through INTERNAL
# with the same bytes), and
# the lines are the pairs of the folder's gconv-modules. Each line is a
# direction to convert once installed, as a client names it: INTERNAL is
# UTF-16BE (a chain through it), ISO-10646/UTF8/ is UTF-8, each Unicode
# source given the sample in it. What each gives through the adapter's
# folder (GCONV_PATH) is what it must give installed, status and bytes.
conf=$root$gconv/gconv-modules.d/wuk-iconv.conf
pairs() { awk '$1 == "module" { print $2, $3, $5 }' "$1" | sort; }
pairs "$conf" > "$scratch/conf.pairs"
pairs "$root$gconv/wuk-iconv/gconv-modules" > "$scratch/folder.pairs"
[ -s "$scratch/conf.pairs" ] && cmp -s "$scratch/conf.pairs" "$scratch/folder.pairs" ||
    fail "wuk-iconv.conf does not list the pairs of wuk-iconv/gconv-modules"
env -u GCONV_PATH iconv -f UTF-16LE -t UTF-8 "$expected" > "$scratch/sample.utf8"
env -u GCONV_PATH iconv -f UTF-16LE -t UTF-16BE "$expected" > "$scratch/sample.utf16be"
mkdir -p "$scratch/want"
awk '$1 == "module" { print $2, $3, $4 }' "$conf" | while read -r from to module; do
    [ -f "$root$gconv/$module.so" ] || fail "wuk-iconv.conf: $from to $to names $module, no file of $gconv" >&2
    case $from in
        INTERNAL) from=UTF-16BE input=$scratch/sample.utf16be ;;
        ISO-10646/UTF8/) from=UTF-8 input=$scratch/sample.utf8 ;;
        UTF-16LE//) input=$expected ;;
        WCHAR_T-*) input=$(dirname "$sample")/restore.wchar ;;
        *) input=$sample ;;
    esac
    case $to in INTERNAL) to=UTF-16BE ;; ISO-10646/UTF8/) to=UTF-8 ;; esac
    from=${from%//} to=${to%//}
    rc=0
    GCONV_PATH=$root$gconv/wuk-iconv "$client" "$from" "$to" "$input" "$scratch/want/$from.$to" 2> /dev/null || rc=$?
    echo "$from $to $input $rc"
done > "$scratch/directions"
[ -s "$scratch/directions" ] || fail "wuk-iconv.conf lists no module"
echo "the extracted tree converts (GCONV_PATH, its icvconv${python:+ and its Python codecs})"

# Installed over a copy of glibc's gconv directory. Put back, glibc's own
# cache lacks the charsets, as after libc6 is unpacked again.
cp "$gconv/gconv-modules.cache" "$scratch/glibc.cache"
env -u GCONV_PATH iconv -f UTF-16LE -t UTF-16BE "$expected" > "$scratch/expected.utf16be"
status=0
SCRATCH=$scratch SAMPLE=$sample EXPECTED=$expected CLIENT=$client GCONV_DIR=$gconv ARCH=$arch ROOT=$root \
    sh "$here/installed_gconv.sh" "$root" "$scratch/installed" sh -eu -c '
    converts() { rm -f "$SCRATCH/out.$2"; "$CLIENT" "$1" "$2" "$SAMPLE" "$SCRATCH/out.$2" 2> /dev/null; }
    names() { iconv -l | tr ", " "\n\n" | grep -c "WUK\|WCHAR_T-EUCJP" || true; }
    converts EUC-JP-WUK UTF-16LE && cmp "$EXPECTED" "$SCRATCH/out.UTF-16LE"
    # UTF-16BE is reached through INTERNAL.
    converts EUC-JP-WUK-REPLACE UTF-16BE && cmp "$SCRATCH/expected.utf16be" "$SCRATCH/out.UTF-16BE"
    # Every direction of the registration, as through the adapter'"'"'s folder.
    while read -r from to input want_rc; do
        rc=0
        "$CLIENT" "$from" "$to" "$input" "$SCRATCH/out.$from.$to" 2> /dev/null || rc=$?
        [ "$rc" -eq "$want_rc" ] && cmp -s "$SCRATCH/want/$from.$to" "$SCRATCH/out.$from.$to" ||
            { echo "installed, $from to $to: status $rc (through the folder $want_rc), or other bytes"; exit 1; }
    done < "$SCRATCH/directions"
    # Without /proc the packaged icvconv takes the module directory recorded
    # at install, the runtime'"'"'s.
    env -u WUK_ICONV_MODULE_DIR unshare -m --propagation private sh -c "mount -t tmpfs none /proc && exec \"\$0\" \"\$@\"" \
        "$ROOT/usr/bin/icvconv" -o "$SCRATCH/out.no_proc" "$SAMPLE" && cmp "$EXPECTED" "$SCRATCH/out.no_proc" ||
        { echo "the packaged icvconv without /proc does not convert"; exit 1; }
    # The machine'"'"'s iconv(1) reads the cache of its own word size.
    if [ "$ARCH" = amd64 ]; then [ "$(names)" -eq 8 ] || { echo "iconv -l names $(names) charsets, not 8"; exit 1; }; fi
    cp "$SCRATCH/glibc.cache" "$GCONV_DIR/gconv-modules.cache"
    ! converts EUC-JP-WUK UTF-16LE || { echo "converts with glibc'"'"'s own cache"; exit 1; }
    sh "$SCRATCH/control/postinst" triggered "$GCONV_DIR"
    converts EUC-JP-WUK UTF-16LE && cmp "$EXPECTED" "$SCRATCH/out.UTF-16LE" ||
        { echo "the trigger did not register the charsets again"; exit 1; }
    if [ "$ARCH" = amd64 ]; then [ "$(names)" -eq 8 ] || { echo "after the trigger iconv -l names $(names) charsets"; exit 1; }; fi
    rm -r "$GCONV_DIR/gconv-modules.d/wuk-iconv.conf" "$GCONV_DIR/wuk-iconv"
    sh "$SCRATCH/control/postrm" remove
    ! converts EUC-JP-WUK UTF-16LE || { echo "still converts after removal"; exit 1; }
    cmp "$SCRATCH/glibc.cache" "$GCONV_DIR/gconv-modules.cache" ||
        { echo "after removal the cache is not glibc'"'"'s own"; exit 1; }' || status=$?
case $status in
0) echo "installed over a copy of $gconv: converts; glibc's cache put back and the trigger run; removed, glibc's cache as it was" ;;
77) echo "SKIPPED the install over a copy of $gconv (needs root and a private mount namespace)" ;;
*) fail "the installed packages do not convert, or their scripts fail" ;;
esac
rm -rf "$scratch"
