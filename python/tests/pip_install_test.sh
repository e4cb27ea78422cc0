#!/bin/sh
# pip install of the package into a fresh virtual environment, offline, from
# a copy of the tree (pip builds in the folder it is given): the package
# builds its own host library and module with CMake, and the installed
# codec decodes the samples and edict as icvconv does, with the copy of the
# module installed inside the package.
# Usage: pip_install_test.sh SOURCE_DIR WORK_DIR PYTHON ICVCONV
set -eu
source_dir=$1 work=$2 python=$3 icvconv=$4

rm -rf "$work"
mkdir -p "$work/tree"
tar -C "$source_dir" --exclude=./build --exclude=./.git --exclude=./python/build \
    --exclude='./python/*.egg-info' -cf - . | tar -C "$work/tree" -xf -

"$python" -m venv "$work/venv"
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
echo "pip install: ok"
