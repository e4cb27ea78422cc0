#!/usr/bin/env bash
# From a fresh machine to a converted sample: installs what the i386 build
# needs (as root; otherwise names the missing packages and stops), builds
# the i386 product and icvconv, and converts the samples through the loaded
# 32-bit module, shown as UTF-8, with the count of irreversible conversions.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh g++-multilib cmake ninja-build googletest

cmake --preset i386
cmake --build --preset i386 --target icvconv

modules=build/i386/modules
echo "--- $modules/wchar_t-eucJP_TO_UTF-16LE.so: $(od -An -tx1 -j4 -N1 "$modules/wchar_t-eucJP_TO_UTF-16LE.so" | tr -d ' ' | sed 's/01/32-bit ELF/;s/02/64-bit ELF/')"
echo "--- examples/kana_kanji.eucjp examples/vendor_rows.eucjp examples/unmapped.eucjp as UTF-8:"
stats=$(mktemp)
trap 'rm -f "$stats"' EXIT
# The report after the text rather than mixed into it. The built icvconv
# finds the module of its own build tree.
if ! env -u WUK_ICONV_MODULE_DIR build/i386/cli/icvconv --stats \
    examples/kana_kanji.eucjp examples/vendor_rows.eucjp examples/unmapped.eucjp 2>"$stats" |
    iconv -f UTF-16LE -t UTF-8; then
    cat "$stats" >&2
    exit 1
fi
echo "---"
cat "$stats"
