#!/usr/bin/env bash
# Benchmarks the module, the i386 product and the native build, against a
# one-lookup baseline loop, glibc iconv(3) and ICU, in one invocation:
# builds both presets' benchmark binaries if needed, runs them one after the
# other on one CPU, merges their rows into one table, prints it and puts it
# in its own section of bench/RESULTS.md (tools/publish_section.py), leaving
# the other scripts' sections as they are.
#
#   tools/bench.sh              full run: median of 11 timed runs after a warm-up
#   tools/bench.sh --quick      smoke run: small corpora, one run; the report
#                               goes to build/bench-quick.md instead
#   tools/bench.sh --runs 21    any other wuk_bench option goes to both binaries
#
# Then tools/bench-process.sh and tools/bench-back.sh add the whole-process
# rows (their --quick form
# with --quick).
#
# WUK_BENCH_CPU=N pins to CPU N (default: the last CPU this shell may use);
# WUK_BENCH_CPU=none leaves scheduling alone.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

quick=0
for arg in "$@"; do
  if [ "$arg" = --quick ]; then quick=1; fi
done

# Build output goes to standard error: standard output is the report.
build_preset() {
  local preset=$1
  if [ ! -f "build/$preset/build.ninja" ]; then
    cmake --preset "$preset" >&2 || return 1
  fi
  cmake --build --preset "$preset" --target wuk_bench wuk_bench_table wuk_module wuk_utf16le_to_eucjp >&2
}

# The CPU to pin to: the last one of this shell's affinity list.
pick_cpu() {
  if [ -n "${WUK_BENCH_CPU:-}" ]; then
    echo "$WUK_BENCH_CPU"
  elif command -v taskset >/dev/null; then
    taskset -cp $$ | sed 's/.*: *//; s/.*,//; s/.*-//'
  else
    echo none
  fi
}

cpu=$(pick_cpu)
pin=()
note="Unpinned."
if [ "$cpu" != none ]; then
  pin=(taskset -c "$cpu")
  note="Both binaries pinned to CPU $cpu (taskset), run one after the other."
fi

build_preset native
presets=(native)
if build_preset i386; then
  presets+=(i386)
else
  echo "bench.sh: the i386 preset does not build here; reporting the native build only" >&2
  note="$note The i386 preset did not build: no i386 rows."
fi

rows=()
for preset in "${presets[@]}"; do
  out="build/$preset/bench/rows.tsv"
  WUK_ICONV_MODULE_DIR="$root/build/$preset/modules" "${pin[@]}" "build/$preset/bench/wuk_bench" --tsv "$out" "$@"
  rows+=("$out")
done

section=$(mktemp)
trap 'rm -f "$section"' EXIT
build/native/bench/wuk_bench_table --markdown "$section" --note "$note" "${rows[@]}" > /dev/null
python3 tools/publish_section.py "conversion rows" bench.sh "$section" "$quick"

# The whole-process rows (icvconv, iconv(1), uconv, cat) add their own
# section to the report.
process_args=()
if [ "$quick" = 1 ]; then process_args=(--quick); fi
tools/bench-process.sh "${process_args[@]}" > /dev/null
# And the way back's, from UTF-8 and UTF-16LE to EUC-JP.
tools/bench-back.sh "${process_args[@]}" > /dev/null
