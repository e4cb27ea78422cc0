#!/bin/sh
# The robustness suite, run by CI after the normal presets, in stages:
#   fuzz       every fuzz target, native and 32-bit, built once each, then
#              run within a budget of FUZZ_BUDGET seconds of wall time
#              (default 120): one target per core at a time, each for
#              FUZZ_BUDGET x cores / targets seconds (at least 10), so every
#              target has a core of its own for its whole run; FUZZ_SECONDS
#              sets that time per target instead. Any crash, leak, timeout or
#              broken invariant fails;
#   i386-asan  the whole test suite under the i386-asan preset: each of its
#              tests runs instrumented 32-bit code;
#   tsan       under the tsan preset: the threaded tests (many threads at
#              once, the parallel engine held to one worker), and the host,
#              front-end, regression, command-line and gconv tests (many
#              iconv_t on one gconv step among them), so that every program
#              (icvconv included) loads and runs under ThreadSanitizer; the
#              unit tests, the kernels' sweeps in one thread, are left out;
#              ten or so tests of a program to a process;
#   cpu-paths  the tests that reach the fast run's kernels, the block decoder
#              or the gconv adapter's UTF-8 encoders, and the feature bits'
#              own (label cpu_paths, carried by their sources), under qemu's
#              user-mode emulators: the i386 build as core2duo (SSSE3, no
#              AVX2), coreduo (SSE3, no SSSE3) and pentium3 (no SSE2), the
#              native build as qemu64 (SSE3, no SSSE3), so that the choices
#              made at load time are the fallbacks (tools/cpu_paths.py);
#   valgrind   the i386 tests under valgrind memcheck, ten or so to a
#              process (the malloc interposers, the exhaustive sweeps and
#              tests that are not this build's programs excepted;
#              tools/memcheck.py).
# The i386 and native builds are the presets' own (build/i386, build/native),
# built only when run-tests.sh has not built them already. Each stage prints
# its time as it ends. Installs what it needs when run as root. Exits
# non-zero on any failure.
#
# Usage: tools/robustness.sh [--stage NAME]...   (default: every stage)
# Environment: STAGES (stage names, as --stage), FUZZ_BUDGET, FUZZ_SECONDS,
# WUK_BUILD_ROOT (build directories, default build/), JOBS (parallel jobs,
# default nproc).
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
build_root=${WUK_BUILD_ROOT:-$root/build}
jobs=${JOBS:-$(nproc)}
fuzz_budget=${FUZZ_BUDGET:-120}
fuzz_targets="iconv_fuzzer iconvstr_fuzzer helpers_fuzzer esc_history_fuzzer front_end_fuzzer gconv_fuzzer round_trip_fuzzer"
all_stages="fuzz i386-asan tsan cpu-paths valgrind"
. "$root/tools/stage_times.sh"

fail() { echo "robustness: $*" >&2; exit 1; }

stages=${STAGES:-}
while [ $# -gt 0 ]; do
    case $1 in
    --stage) [ $# -ge 2 ] || fail "--stage needs a name"; stages="$stages $2"; shift 2 ;;
    --stage=*) stages="$stages ${1#--stage=}"; shift ;;
    *) fail "unknown argument $1 (usage: tools/robustness.sh [--stage NAME]...; stages: $all_stages)" ;;
    esac
done
[ -n "$(echo $stages)" ] || stages=$all_stages
for stage in $stages; do
    case " $all_stages " in *" $stage "*) ;; *) fail "no stage $stage (stages: $all_stages)" ;; esac
done
wanted() { case " $stages " in *" $1 "*) return 0 ;; esac; return 1; }

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

# clang and its runtimes for the fuzzers, the 32-bit ASan runtime, qemu's
# user-mode emulators, valgrind, and the 32-bit C library's symbols that
# valgrind needs to run i386 code (from the i386 architecture, added when
# missing).
ensure_packages() {
    missing=""
    for p in clang libclang-rt-14-dev g++-multilib lib32asan8 qemu-user valgrind python3 libc6-dbg:i386; do
        installed "$p" || missing="$missing $p"
    done
    [ -z "$missing" ] && return 0
    [ "$(id -u)" -eq 0 ] || fail "missing Debian packages:$missing (install them as root)"
    case "$missing" in
    *:i386*) dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386 ;;
    esac
    echo "installing:$missing"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing
}

# build_fuzz PRESET [extra cmake arguments]: the fuzz targets in
# build/PRESET, through the preset when CMakePresets.json has it, else with
# the same settings given by hand: clang, coverage and sanitizers on every
# target, no test suite.
build_fuzz() {
    preset=$1
    shift
    dir=$build_root/$preset
    if cmake --list-presets 2>/dev/null | grep -q "\"$preset\""; then
        cmake --preset "$preset" -B "$dir" >/dev/null
    else
        cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWUK_FUZZ=ON \
            -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
            -DWUK_SANITIZE=fuzzer-no-link,address,undefined -DBUILD_TESTING=OFF "$@" >/dev/null
    fi
    cmake --build "$dir" --target fuzz_targets
}

# Every target of both builds within the budget: as many targets at once as
# there are jobs, each alone on a core for its whole time, in lanes that
# take the targets in turn; the targets get equal times, so the lanes end
# together.
run_fuzzers() {
    work=$build_root/fuzz-work
    rm -rf "$work"
    mkdir -p "$work"
    names=""
    for preset in fuzz fuzz-i386; do
        for t in $fuzz_targets; do
            names="$names $preset/$t"
        done
    done
    count=$(echo $names | wc -w)
    lanes=$((jobs < count ? jobs : count))
    seconds=$((fuzz_budget * lanes / count))
    [ "$seconds" -ge 10 ] || seconds=10
    seconds=${FUZZ_SECONDS:-$seconds}
    echo "$count targets, $lanes at a time, ${seconds}s each"
    pids=""
    lane=0
    while [ "$lane" -lt "$lanes" ]; do
        (
            i=0
            for entry in $names; do
                if [ $((i % lanes)) -eq "$lane" ]; then
                    preset=${entry%/*}
                    t=${entry#*/}
                    name=$preset-$t
                    mkdir -p "$work/$name.corpus"
                    # New inputs go to the scratch corpus; the committed seeds stay.
                    "$build_root/$preset/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
                        -print_final_stats=1 -artifact_prefix="$work/$name-" \
                        "$work/$name.corpus" "$root/fuzz/corpus/$t" >"$work/$name.log" 2>&1 ||
                        echo "$name" >>"$work/failed"
                fi
                i=$((i + 1))
            done
        ) &
        pids="$pids $!"
        lane=$((lane + 1))
    done
    for pid in $pids; do
        wait "$pid"
    done
    failed=$(cat "$work/failed" 2>/dev/null || true)
    for log in "$work"/*.log; do
        name=$(basename "$log" .log)
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
        printf '%-32s %12s executions\n' "$name" "${runs:-?}"
    done
    findings=$(find "$work" -maxdepth 1 -type f \( -name '*-crash-*' -o -name '*-leak-*' -o -name '*-timeout-*' \
        -o -name '*-oom-*' \) | sort)
    if [ -n "$failed" ] || [ -n "$findings" ]; then
        for name in $failed; do
            echo "--- $name"
            tail -n 40 "$work/$name.log"
        done
        echo "reproducers:"
        echo "$findings"
        fail "fuzzing found faults:$failed"
    fi
}

# The i386 tests under memcheck, a shard of each test program to a
# process (tools/memcheck.py, which says which tests are left out).
run_valgrind() {
    build_preset i386
    python3 -B tools/memcheck.py "$build_root/i386" --jobs "$jobs" || fail "valgrind found faults in the i386 tests"
}

# A preset's build directory, configured and brought up to date: nothing
# to build after run-tests.sh has built it.
build_preset() {
    preset=$1
    shift
    cmake --preset "$preset" -B "$build_root/$preset" >/dev/null
    cmake --build "$build_root/$preset" ${1:+--target} "$@"
}

fuzz_build() {
    build_fuzz fuzz
    build_fuzz fuzz-i386 -DCMAKE_C_FLAGS=-m32 -DCMAKE_CXX_FLAGS=-m32 \
        -DCMAKE_EXE_LINKER_FLAGS=-m32 -DCMAKE_SHARED_LINKER_FLAGS=-m32 -DCMAKE_MODULE_LINKER_FLAGS=-m32 \
        -DCMAKE_LIBRARY_ARCHITECTURE=i386-linux-gnu
}

i386_asan_test() {
    ctest --test-dir "$build_root/i386-asan" -j "$jobs" --output-on-failure --no-tests=error
}

tsan_targets="thread_test parallel_tests host_tests regression_tests cli_tests cli_streaming_tests gconv_tests"
# A shard of each test program to a process (tools/test_shards.py): a test
# program's start under ThreadSanitizer costs more than most of its tests.
tsan_test() {
    TSAN_OPTIONS="halt_on_error=1 ${TSAN_OPTIONS:-}" python3 -B tools/test_shards.py "$build_root/tsan" \
        -L '^(threads|host|regression|cli|gconv)$' --jobs "$jobs" || fail "a test failed under tsan"
}

cpu_paths() {
    build_preset "$1"
    python3 tools/cpu_paths.py "$build_root/$1" --jobs "$jobs" || fail "a $1 CPU path failed under qemu"
}

ensure_packages
stage_times_begin "$build_root"

if wanted fuzz; then
    timed fuzz:build fuzz_build
    timed fuzz:run run_fuzzers
fi
if wanted i386-asan; then
    timed i386-asan:build build_preset i386-asan
    timed i386-asan:test i386_asan_test
fi
if wanted tsan; then
    timed tsan:build build_preset tsan $tsan_targets
    timed tsan:test tsan_test
fi
if wanted cpu-paths; then
    timed cpu-paths:i386 cpu_paths i386
    timed cpu-paths:native cpu_paths native
fi
if wanted valgrind; then
    timed valgrind run_valgrind
fi
echo "robustness: all passed"
stage_times_table
