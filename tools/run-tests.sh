#!/bin/sh
# The test command: installs what a fresh machine lacks, then configures,
# builds and tests every preset, then the robustness suite (fuzzers,
# sanitizers, threads, valgrind). Fails on the first failure. The Python
# codecs' pytest suite runs in CTest of the presets whose word size is the
# machine's python3, native and asan (an amd64 interpreter cannot load the
# i386 extension).
set -eu
cd "$(dirname "$0")/.."

tools/install-deps.sh

for preset in i386 native asan; do
    echo "=== preset $preset"
    cmake --preset "$preset"
    cmake --build --preset "$preset"
    ctest --preset "$preset"
done

if [ "${SKIP_ROBUSTNESS:-0}" != 1 ] && [ -x tools/robustness.sh ]; then
    tools/robustness.sh
fi
echo "all tests passed"
