#!/bin/sh
# The test command: installs what a fresh machine lacks, then configures,
# builds and tests every preset, then the robustness suite (fuzzers,
# sanitizers, threads, emulated CPUs, valgrind). Fails on the first failure.
# The Python codecs' pytest suite runs in CTest of the presets whose word
# size is the machine's python3, native and asan (an amd64 interpreter
# cannot load the i386 extension). Each stage prints its time as it ends,
# and the last line gives them all; about 27 minutes on two cores.
#
# Usage: tools/run-tests.sh [--stage NAME]...   (default: every stage)
# Stages: deps, the presets i386, native and asan, and the robustness
# suite's fuzz, i386-asan, tsan, cpu-paths and valgrind (tools/robustness.sh;
# cpu-paths and valgrind build the i386 and native presets first when they
# are not built). STAGES="i386 valgrind" is the same as two --stage options.
# Environment: SKIP_ROBUSTNESS=1 (the presets only), JOBS (parallel jobs,
# default nproc), and tools/robustness.sh's own.
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=${JOBS:-$(nproc)}
preset_stages="deps i386 native asan"
robustness_stages="fuzz i386-asan tsan cpu-paths valgrind"
. "$root/tools/stage_times.sh"

fail() { echo "run-tests: $*" >&2; exit 1; }

default_stages=$preset_stages
[ "${SKIP_ROBUSTNESS:-0}" = 1 ] || default_stages="$default_stages $robustness_stages"
stages_asked "$preset_stages $robustness_stages" "$default_stages" "$@"
robustness=""
for stage in $stages; do
    case " $robustness_stages " in *" $stage "*) robustness="$robustness $stage" ;; esac
done

stage_times_begin "${WUK_BUILD_ROOT:-$root/build}"

if wanted deps; then
    timed deps tools/install-deps.sh
fi
for preset in i386 native asan; do
    wanted "$preset" || continue
    timed "$preset:build" sh -c "cmake --preset $preset >/dev/null && cmake --build --preset $preset"
    timed "$preset:test" ctest --preset "$preset" -j "$jobs"
done

if [ -n "$robustness" ]; then
    STAGES=$robustness tools/robustness.sh
fi
echo "all tests passed"
stage_times_table
