#!/bin/sh
# pip install of the package into a fresh virtual environment, offline, from
# a copy of the tree (pip builds in the folder it is given, through
# pyproject.toml with the interpreter's own setuptools and wheel): the
# package builds its own host library and module with CMake, and the
# installed codec decodes the samples and edict as icvconv does, with the
# copy of the module installed inside the package; an interpreter of the
# environment has the codecs, which encode too, without importing the package. Then
# `python3 -m build --no-isolation` (where Debian's python3-build is
# installed) makes a wheel from the CMake build tree BUILD_DIR that holds
# the package, its start-up hook and the module.
# Usage: pip_install_test.sh SOURCE_DIR WORK_DIR PYTHON ICVCONV BUILD_DIR
set -eu
source_dir=$1 work=$2 python=$3 icvconv=$4 build_dir=$5

rm -rf "$work"
mkdir -p "$work/tree"
tar -C "$source_dir" --exclude=./build --exclude=./.git --exclude=./python/build \
    --exclude='./python/*.egg-info' -cf - . | tar -C "$work/tree" -xf -

# Debian's setuptools and wheel are the system's: the environment sees them.
"$python" -m venv --system-site-packages "$work/venv"
"$work/venv/bin/pip" install --no-index --no-build-isolation --disable-pip-version-check -q "$work/tree/python"

unset WUK_ICONV_MODULE_DIR
cd "$work"
for sample in "$source_dir"/examples/*.eucjp /usr/share/edict/edict; do
    [ -f "$sample" ] || continue
    "$icvconv" --illegal=replace -o expected.utf16le "$sample"
    "$work/venv/bin/python" - "$sample" <<'PY'
import sys, os, wuk_iconv
path = sys.argv[1]
here = os.path.dirname(wuk_iconv.__file__)
assert wuk_iconv.module_path() == os.path.join(here, wuk_iconv.MODULE_FILE), wuk_iconv.module_path()
with open(path, encoding="euc-jp-wuk", errors="replace", newline="") as f:
    text = f.read()
expected = open("expected.utf16le", "rb").read().decode("utf-16-le")
assert text == expected, path
print(os.path.basename(path), len(text), "characters")
PY
done
# The stub and marker of a typed package come with it.
site=$("$work/venv/bin/python" -c "import os, wuk_iconv; print(os.path.dirname(wuk_iconv.__file__))")
for f in __init__.pyi _convert.pyi py.typed; do [ -f "$site/$f" ] || { echo "missing $f" >&2; exit 1; }; done
# The codecs without an import, the package imported only at the lookup.
"$work/venv/bin/python" -c '
import sys
assert "wuk_iconv" not in sys.modules
assert b"\xa4\xa2".decode("euc-jp-wuk") == "\u3042"
assert "wuk_iconv" in sys.modules
assert "a\u3042".encode("euc-jp-wuk") == b"a\xa4\xa2"
assert "a".encode("wchar_t-eucjp") == b"a\0\0\0"'
echo "pip install: ok"

if "$python" -c 'import build' 2> /dev/null; then
    WUK_ICONV_BUILD_DIR=$build_dir "$python" -m build --no-isolation --wheel --outdir "$work/dist" "$work/tree/python" \
        > "$work/build.log" 2>&1 || { cat "$work/build.log"; exit 1; }
    wheel=$(ls "$work"/dist/*.whl)
    contents=$("$python" -m zipfile -l "$wheel" | awk '{ print $1 }')
    for f in wuk_iconv.pth wuk_iconv_search.py wuk_iconv/__init__.py wuk_iconv/wchar_t-eucJP_TO_UTF-16LE.so \
        wuk_iconv/UTF-16LE_TO_eucJP.so wuk_iconv/UTF-16LE_TO_wchar_t-eucJP.so; do
        echo "$contents" | grep -qx "$f" || { echo "the wheel lacks $f" >&2; exit 1; }
    done
    echo "python3 -m build: ok"
fi
