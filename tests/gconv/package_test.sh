#!/bin/sh
# The Debian package of a build: made with cpack, checked with lintian (no
# errors), extracted with dpkg-deb, and converting through the extracted
# tree, both through the folder's own gconv-modules and through the
# registration file in glibc's gconv-modules.d.
# Usage: package_test.sh BUILD_DIR SCRATCH SAMPLE EXPECTED_UTF16LE CONVERTER...
# CONVERTER is run with GCONV_PATH set, as: CONVERTER SAMPLE OUTPUT.
set -eu
build=$1 scratch=$2 sample=$3 expected=$4
shift 4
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
    GCONV_PATH=$dir "$@" "$sample" "$scratch/got"
    cmp "$expected" "$scratch/got" || { echo "conversion through $dir differs"; exit 1; }
    echo "converted through $dir"
done
rm -rf "$scratch"
