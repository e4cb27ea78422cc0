#!/bin/sh
# The Debian package of a build: made with cpack, checked with lintian (no
# errors), extracted with dpkg-deb, and converting through the extracted
# tree, both through the folder's own gconv-modules and through the
# registration file in glibc's gconv-modules.d. Where a private mount
# namespace can be had (root), the package is also laid over a copy of
# glibc's gconv directory, bound over the real one for this test's
# processes only: its postinst rebuilds the cache there, conversions run
# without GCONV_PATH, and after its files are removed its postrm leaves a
# cache without the charsets.
# Usage: package_test.sh BUILD_DIR SCRATCH SAMPLE EXPECTED_UTF16LE CLIENT
# CLIENT is the build's iconv(3) client: CLIENT FROM TO INPUT OUTPUT.
set -eu
build=$1 scratch=$2 sample=$3 expected=$4 client=$5
export SAMPLE=$sample EXPECTED=$expected CLIENT=$client

rm -rf "$scratch"
mkdir -p "$scratch"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" > "$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log"; exit 1; }
deb=$(ls "$scratch"/out/*.deb)
echo "package: $(basename "$deb")"

if command -v lintian > /dev/null; then
    lintian --no-tag-display-limit "$deb" > "$scratch/lintian.log" 2>&1 || true
    if grep -q '^E:' "$scratch/lintian.log"; then
        cat "$scratch/lintian.log"
        exit 1
    fi
fi

dpkg-deb -e "$deb" "$scratch/control"
for script in postinst postrm; do
    grep -q iconvconfig "$scratch/control/$script" || { echo "$script does not run iconvconfig"; exit 1; }
done

dpkg-deb -x "$deb" "$scratch/root"
glibc_dir=$(dirname "$(find "$scratch/root" -type f -name wuk-iconv.conf)")
glibc_dir=$(dirname "$glibc_dir")
for dir in "$glibc_dir/wuk-iconv" "$glibc_dir"; do
    rm -f "$scratch/got"
    GCONV_PATH=$dir "$client" EUC-JP-WUK UTF-16LE "$sample" "$scratch/got"
    cmp "$expected" "$scratch/got" || { echo "conversion through $dir differs"; exit 1; }
    echo "converted through $dir"
done

if [ "$(id -u)" -eq 0 ] && unshare -m true 2> /dev/null; then
    system_dir=/${glibc_dir#"$scratch/root/"}
    cp -r "$system_dir" "$scratch/system"
    cp -r "$glibc_dir/." "$scratch/system/"
    # The same text in UTF-16BE, which the adapter reaches through INTERNAL.
    env -u GCONV_PATH iconv -f UTF-16LE -t UTF-16BE "$expected" > "$scratch/expected.utf16be"
    SCRATCH=$scratch SYSTEM_DIR=$system_dir unshare -m sh -eu -c '
        mount --bind "$SCRATCH/system" "$SYSTEM_DIR"
        sh "$SCRATCH/control/postinst" configure
        env -u GCONV_PATH "$CLIENT" EUC-JP-WUK UTF-16LE "$SAMPLE" "$SCRATCH/installed"
        cmp "$EXPECTED" "$SCRATCH/installed"
        env -u GCONV_PATH "$CLIENT" EUC-JP-WUK UTF-16BE "$SAMPLE" "$SCRATCH/installed.be"
        cmp "$SCRATCH/expected.utf16be" "$SCRATCH/installed.be"
        rm -rf "$SYSTEM_DIR/gconv-modules.d/wuk-iconv.conf" "$SYSTEM_DIR/wuk-iconv"
        sh "$SCRATCH/control/postrm" remove
        if env -u GCONV_PATH "$CLIENT" EUC-JP-WUK UTF-16LE "$SAMPLE" "$SCRATCH/removed" 2> /dev/null; then
            echo "still converts after removal"
            exit 1
        fi' || { echo "the installed package does not convert, or its scripts fail"; exit 1; }
    echo "installed over a copy of $system_dir: postinst, conversion, postrm"
fi
rm -rf "$scratch"
