#!/bin/sh
# The Python codecs against Python's own euc_jp (bench/python_codecs.py):
# builds the native preset's package, runs the benchmark with Debian's
# python3 and writes its section to bench/python-results.md (also shown).
#
#   tools/bench-python.sh [--rounds N] [--big-mb M]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

tools/install-deps.sh edict python3-dev >&2
if [ ! -f build/native/build.ninja ]; then cmake --preset native >&2; fi
cmake --build --preset native --target wuk_python_convert >&2

python=/usr/bin/python3
[ -x "$python" ] || python=python3
env -u WUK_ICONV_MODULE_DIR PYTHONPATH="$root/build/native/python" "$python" bench/python_codecs.py "$@" \
    > bench/python-results.md.tmp
mv bench/python-results.md.tmp bench/python-results.md
cat bench/python-results.md
