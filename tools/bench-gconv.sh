#!/usr/bin/env bash
# Whole-process benchmark of glibc's iconv(1) with the gconv adapter
# (EUC-JP-WUK) against the same iconv(1) with glibc's own EUC-JP-MS: only
# the converter differs. To UTF-16LE (the adapter's direct step) and to
# UTF-8 (through INTERNAL), on edict and on a ~1 GB file made of edict
# repeated. The commands run in turns, round by round, after a warm-up
# round; the report gives each command's median wall time with its range
# and the ratio EUC-JP-MS / EUC-JP-WUK, taken pair by pair within a round.
#
#   tools/bench-gconv.sh            edict (7 rounds) and ~1 GB (3 rounds)
#   tools/bench-gconv.sh --quick    edict only, 3 rounds
#   --runs N, --big-runs N          rounds on edict and on the ~1 GB file
#
# The ~1 GB file is made in a temporary directory and deleted at the end.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

quick=0 runs=7 big_runs=3
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) quick=1 runs=3 ;;
    --runs) runs=$2; shift ;;
    --big-runs) big_runs=$2; shift ;;
    *) echo "bench-gconv.sh: unknown argument '$1'" >&2; exit 2 ;;
  esac
  shift
done

tools/install-deps.sh edict >&2
edict=/usr/share/edict/edict

# glibc's iconv program is 64-bit: the native build's adapter.
if [ ! -f build/native/build.ninja ]; then cmake --preset native >&2; fi
cmake --build --preset native --target wuk_gconv_dir >&2
gconv_dir="$root/build/native/gconv"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
inputs=(edict)
cp "$edict" "$tmp/edict"
if [ $quick = 0 ]; then
  size=$(stat -c %s "$edict")
  copies=$(( (1000000000 + size - 1) / size ))
  for ((i = 0; i < copies; ++i)); do cat "$edict"; done > "$tmp/big"
  inputs+=(big)
fi

# One timed run: appends "input from to round nanoseconds".
timed() {
  local input=$1 from=$2 to=$3 round=$4 start end
  start=$(date +%s%N)
  if ! GCONV_PATH=$gconv_dir iconv -f "$from" -t "$to" "$tmp/$input" > /dev/null 2> "$tmp/err"; then
    echo "bench-gconv.sh: iconv -f $from -t $to failed on $input:" >&2
    cat "$tmp/err" >&2
    exit 1
  fi
  end=$(date +%s%N)
  echo "$input $from $to $round $(( end - start ))" >> "$tmp/rows"
}

: > "$tmp/rows"
for input in "${inputs[@]}"; do
  n=$runs
  if [ "$input" = big ]; then n=$big_runs; fi
  for ((round = 0; round <= n; ++round)); do  # round 0 is the warm-up
    echo "bench-gconv.sh: $input round $round of $n" >&2
    for to in UTF-16LE UTF-8; do
      timed "$input" EUC-JP-WUK "$to" "$round"
      timed "$input" EUC-JP-MS "$to" "$round"
    done
  done
done

python3 - "$tmp/rows" "$(stat -c %s "$tmp/edict")" "$( [ $quick = 0 ] && stat -c %s "$tmp/big" || echo 0)" <<'PY'
import statistics, sys
rows, edict_size, big_size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
t = {}
for line in open(rows):
    inp, frm, to, rnd, ns = line.split()
    if rnd != "0":
        t.setdefault((inp, to, frm), {})[int(rnd)] = int(ns) / 1e9
sizes = {"edict": edict_size, "big": big_size}
print("| input | target | EUC-JP-WUK median s (min-max) | EUC-JP-MS median s (min-max) | MB/s WUK | MB/s MS | ratio MS/WUK median (min-max) |")
print("|---|---|---|---|---|---|---|")
for inp in ("edict", "big"):
    for to in ("UTF-16LE", "UTF-8"):
        wuk, ms = t.get((inp, to, "EUC-JP-WUK")), t.get((inp, to, "EUC-JP-MS"))
        if not wuk:
            continue
        ratios = [ms[r] / wuk[r] for r in wuk]
        def cell(v):
            return f"{statistics.median(v):.3f} ({min(v):.3f}-{max(v):.3f})"
        mb = sizes[inp] / 1e6
        print(f"| {inp} ({mb:.0f} MB) | {to} | {cell(list(wuk.values()))} | {cell(list(ms.values()))} | "
              f"{mb / statistics.median(wuk.values()):.0f} | {mb / statistics.median(ms.values()):.0f} | "
              f"**{statistics.median(ratios):.2f}×** ({min(ratios):.2f}-{max(ratios):.2f}) |")
PY
