#!/bin/sh
# The Python codecs against Python's own euc_jp (bench/python_codecs.py):
# builds the native preset's package, runs the benchmark with Debian's
# python3 and writes its section of bench/RESULTS.md (also shown).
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
section=$(mktemp)
trap 'rm -f "$section"' EXIT
env -u WUK_ICONV_MODULE_DIR PYTHONPATH="$root/build/native/python" "$python" bench/python_codecs.py "$@" > "$section"
python3 tools/publish_section.py "python codecs" bench-python.sh "$section" 0
