#!/bin/sh
# The robustness suite, run by CI after the normal presets:
#   1. every fuzz target, native and 32-bit, for FUZZ_SECONDS each (default
#      30), all at once; any crash, leak, timeout or broken invariant fails;
#   2. the whole test suite under the i386-asan preset;
#   3. under the tsan preset: the threaded tests (many threads at once, the
#      parallel engine held to one worker), and the host, front-end,
#      regression, command-line and gconv tests (many iconv_t on one gconv
#      step among them), so that every program (icvconv included) loads and
#      runs under ThreadSanitizer; the unit tests, the kernels' sweeps in
#      one thread, are left out;
#   4. the tests that reach the fast run's kernels, the block decoder or the
#      gconv adapter's UTF-8 encoders, and the feature bits' own (label
#      cpu_paths), under qemu's user-mode emulators: the i386 build as
#      core2duo (SSSE3, no AVX2), coreduo (SSE3, no SSSE3) and pentium3 (no
#      SSE2), the native build as qemu64 (SSE3, no SSSE3), so that the
#      choices made at load time are the fallbacks (tools/cpu_paths.py);
#   5. the i386 tests under valgrind memcheck (the malloc interposers, the
#      kernels' exhaustive value sweep and tests that are not this build's
#      programs excepted).
# Installs what it needs when run as root. Exits non-zero on any failure.
#
# Environment: FUZZ_SECONDS (per target), WUK_BUILD_ROOT (build directories,
# default build/), JOBS (parallel jobs, default nproc).
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
fuzz_seconds=${FUZZ_SECONDS:-30}
build_root=${WUK_BUILD_ROOT:-$root/build}
jobs=${JOBS:-$(nproc)}
fuzz_targets="iconv_fuzzer iconvstr_fuzzer helpers_fuzzer esc_history_fuzzer front_end_fuzzer gconv_fuzzer"

step() { printf '\n=== %s\n' "$*"; }
fail() { echo "robustness: $*" >&2; exit 1; }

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

run_fuzzers() {
    work=$build_root/fuzz-work
    rm -rf "$work"
    mkdir -p "$work"
    pids=""
    for preset in fuzz fuzz-i386; do
        for t in $fuzz_targets; do
            name=$preset-$t
            mkdir -p "$work/$name.corpus"
            # New inputs go to the scratch corpus; the committed seeds stay.
            "$build_root/$preset/fuzz/$t" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 \
                -print_final_stats=1 -artifact_prefix="$work/$name-" \
                "$work/$name.corpus" "$root/fuzz/corpus/$t" >"$work/$name.log" 2>&1 &
            pids="$pids $!:$name"
        done
    done
    failed=""
    for entry in $pids; do
        wait "${entry%%:*}" || failed="$failed ${entry#*:}"
    done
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

# The i386 tests under memcheck. Skipped: the executables that interpose
# malloc (alloc_*), whose allocator valgrind cannot replace, tests whose
# program is not one of this build's (cmake scripts and the like), and the
# exhaustive sweeps: the kernels over every examined value (KernelDecoder)
# and the UTF-8 encoders over every unit (Utf8Encode.EveryUnitInEveryPlace),
# minutes under memcheck for nothing the edge, random and differential
# tests do not already run there, and both run under AddressSanitizer in
# the asan and i386-asan builds. Children
# are traced, so the command-line converter the CLI tests run is checked
# too; a distinct exit code keeps a memcheck error from passing for an
# expected failure status.
run_valgrind() {
    dir=$build_root/i386
    exclude=$(ctest --test-dir "$dir" --show-only=json-v1 | python3 -c '
import json, os, sys
build = os.path.realpath(sys.argv[1]) + "/"
skip = []
for t in json.load(sys.stdin)["tests"]:
    program = os.path.realpath((t.get("command") or [""])[0])
    if (not program.startswith(build) or os.path.basename(program).startswith("alloc_")
            or "/KernelDecoder." in t["name"] or t["name"] == "Utf8Encode.EveryUnitInEveryPlace"):
        skip.append(t["name"])
special = set("^$.[]*+?()|\\")
names = ["".join("\\" + c if c in special else c for c in n) for n in skip]
print("^(" + "|".join(names) + ")$" if names else "^$")
' "$dir")
    ctest --test-dir "$dir" -T memcheck -j "$jobs" --output-on-failure --no-tests=error -E "$exclude" \
        --overwrite MemoryCheckCommand="$(command -v valgrind)" \
        --overwrite MemoryCheckCommandOptions="--error-exitcode=86 --leak-check=full \
--errors-for-leak-kinds=definite --show-leak-kinds=definite --trace-children=yes \
--trace-children-skip=/bin/*,/usr/bin/*,/usr/local/bin/*" ||
        fail "valgrind: see $dir/Testing/Temporary/MemoryChecker.*.log"
}

ensure_packages

step "fuzz targets: build (native and i386)"
build_fuzz fuzz
build_fuzz fuzz-i386 -DCMAKE_C_FLAGS=-m32 -DCMAKE_CXX_FLAGS=-m32 \
    -DCMAKE_EXE_LINKER_FLAGS=-m32 -DCMAKE_SHARED_LINKER_FLAGS=-m32 -DCMAKE_MODULE_LINKER_FLAGS=-m32 \
    -DCMAKE_LIBRARY_ARCHITECTURE=i386-linux-gnu

step "fuzz targets: ${fuzz_seconds}s each"
run_fuzzers

step "test suite under i386-asan"
cmake --preset i386-asan -B "$build_root/i386-asan" >/dev/null
cmake --build "$build_root/i386-asan"
ctest --test-dir "$build_root/i386-asan" -j "$jobs" --output-on-failure --no-tests=error

step "threaded, host, regression, command-line and gconv tests under tsan"
cmake --preset tsan -B "$build_root/tsan" >/dev/null
cmake --build "$build_root/tsan" --target thread_test parallel_tests host_tests regression_tests cli_tests \
    cli_streaming_tests gconv_tests
TSAN_OPTIONS="halt_on_error=1 ${TSAN_OPTIONS:-}" \
    ctest --test-dir "$build_root/tsan" -j "$jobs" -L '^(threads|host|regression|cli|gconv)$' --output-on-failure \
    --no-tests=error

step "i386 and native tests under emulated CPUs"
for preset in i386 native; do
    cmake --preset "$preset" -B "$build_root/$preset" >/dev/null
    cmake --build "$build_root/$preset"
    python3 tools/cpu_paths.py "$build_root/$preset" --jobs "$jobs" || fail "a $preset CPU path failed under qemu"
done

step "i386 tests under valgrind"
run_valgrind

echo "robustness: all passed"
