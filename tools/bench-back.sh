#!/usr/bin/env bash
# Whole-process benchmark of the way back: icvconv from UTF-8 and from
# UTF-16LE to EUC-JP-WUK on one thread, each against glibc iconv(1) to
# EUC-JP-MS on the same input, both pinned to one CPU (core 1, which the
# builds leave alone); and icvconv -j 0 on about 1 GB of UTF-8 against
# iconv(1), on the CPUs the run is given. The commands run in turns (one
# run of each, then the next round) after a warm-up round that also checks
# every command succeeds; the report gives the median wall time with the
# range, and each peer's time over icvconv's, paired round by round so that
# drift of the machine's speed cancels.
#
#   tools/bench-back.sh              edict and ~1 GB built from it; writes
#                                    its section of bench/RESULTS.md
#   tools/bench-back.sh --quick      3 rounds of edict, 2 of the 1 GB file;
#                                    the report goes to build/bench-back-quick.md
#   --runs N, --big-runs N           rounds (default 7 and 3)
#   --one-cpu N                      the CPU of the one-thread rows (default 1)
#
# The inputs are generated in a temporary directory, deleted at the end.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

quick=0
runs=""
big_runs=""
one_cpu=1
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) quick=1 ;;
    --runs) runs=$2; shift ;;
    --big-runs) big_runs=$2; shift ;;
    --one-cpu) one_cpu=$2; shift ;;
    *) echo "bench-back.sh: unknown argument '$1'" >&2; exit 2 ;;
  esac
  shift
done
if [ -z "$runs" ]; then runs=$([ $quick = 1 ] && echo 3 || echo 7); fi
if [ -z "$big_runs" ]; then big_runs=$([ $quick = 1 ] && echo 2 || echo 3); fi

. tools/bench-common.sh
bench_setup
cmake --build --preset i386 --target wuk_utf16le_to_eucjp wuk_utf16le_to_wchar >&2

echo "bench-back.sh: preparing the inputs in $tmp" >&2
iconv -f EUC-JP -t UTF-8 "$edict" > "$tmp/edict.utf8"
iconv -f EUC-JP -t UTF-16LE "$edict" > "$tmp/edict.utf16le"
copies=$(( (1000000000 + $(stat -c %s "$tmp/edict.utf8") - 1) / $(stat -c %s "$tmp/edict.utf8") ))
for ((i = 0; i < copies; ++i)); do cat "$tmp/edict.utf8"; done > "$tmp/big.utf8"

# One timed run: appends "input command round wall_ns".
timed() {
  local input=$1 name=$2 round=$3
  shift 3
  local start end
  start=$(date +%s%N)
  if ! "$@" > /dev/null 2> "$tmp/err"; then
    echo "bench-back.sh: $name failed on $input:" >&2
    cat "$tmp/err" >&2
    exit 1
  fi
  end=$(date +%s%N)
  echo "$input $name $round $(( end - start ))" >> "$tmp/rows"
}

one=(taskset -c "$one_cpu")
: > "$tmp/rows"
for ((round = 0; round <= runs; ++round)); do  # round 0 is the warm-up
  echo "bench-back.sh: edict round $round of $runs" >&2
  timed edict icvconv-utf8 "$round" "${one[@]}" "$icvconv" -j 1 -f UTF-8 -t EUC-JP-WUK "$tmp/edict.utf8"
  timed edict iconv-utf8 "$round" "${one[@]}" iconv -f UTF-8 -t EUC-JP-MS "$tmp/edict.utf8"
  timed edict icvconv-utf16le "$round" "${one[@]}" "$icvconv" -j 1 -f UTF-16LE -t EUC-JP-WUK "$tmp/edict.utf16le"
  timed edict iconv-utf16le "$round" "${one[@]}" iconv -f UTF-16LE -t EUC-JP-MS "$tmp/edict.utf16le"
done
# What is timed is what is checked: icvconv gives edict back, byte for byte.
"$icvconv" -j 1 -f UTF-8 -t EUC-JP-WUK "$tmp/edict.utf8" | cmp -s - "$edict" ||
  { echo "bench-back.sh: icvconv does not give edict back" >&2; exit 1; }
for ((round = 0; round <= big_runs; ++round)); do
  echo "bench-back.sh: ~1 GB round $round of $big_runs" >&2
  timed big icvconv-jobs "$round" "$icvconv" -j 0 -f UTF-8 -t EUC-JP "$tmp/big.utf8"
  timed big iconv-utf8 "$round" iconv -f UTF-8 -t EUC-JP-MS "$tmp/big.utf8"
done

section="$tmp/section.md"
python3 - "$tmp/rows" "$section" "$(stat -c %s "$tmp/edict.utf8") $(stat -c %s "$tmp/edict.utf16le") $(stat -c %s "$tmp/big.utf8")" \
  "$(uname -srm)" "$(nproc)" "$one_cpu" <<'PY'
import statistics, sys, time
rows_path, out_path, sizes, system, cores, one_cpu = sys.argv[1:]
utf8, utf16, big = (int(w) for w in sizes.split())
runs = {}  # (input, command) -> {round: seconds}
for line in open(rows_path):
    inp, cmd, rnd, ns = line.split()
    if rnd != "0":
        runs.setdefault((inp, cmd), {})[int(rnd)] = int(ns) / 1e9
model = next((l.split(":", 1)[1].strip() for l in open("/proc/cpuinfo") if l.startswith("model name")), "?")

def spread(values):
    return statistics.median(values), min(values), max(values)

def paired(inp, a, b):
    ra, rb = runs[(inp, a)], runs[(inp, b)]
    return spread([ra[r] / rb[r] for r in ra])

out = ["## The way back, whole processes", ""]
out.append("`tools/bench-back.sh`: each command a whole process converting the same input to EUC-JP on "
           "`/dev/null`, in turns, after a warm-up round; the i386 `icvconv`. The one-thread rows run on "
           "CPU %s alone (`taskset`), the `-j 0` rows on the CPUs the script was given. Medians with the range "
           "(min–max); ratios are paired round by round. Machine: %s, %s CPUs online, %s. Measured %s."
           % (one_cpu, model, cores, system, time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime())))
out.append("")
out.append("| input | command | wall, s: median (min–max) |")
out.append("| --- | --- | --- |")
labels = [
    ("edict", "icvconv-utf8", "edict as UTF-8 (%.1f MB)" % (utf8 / 1e6), "`icvconv -j 1 -f UTF-8 -t EUC-JP-WUK`"),
    ("edict", "iconv-utf8", "", "`iconv -f UTF-8 -t EUC-JP-MS`"),
    ("edict", "icvconv-utf16le", "edict as UTF-16LE (%.1f MB)" % (utf16 / 1e6), "`icvconv -j 1 -f UTF-16LE -t EUC-JP-WUK`"),
    ("edict", "iconv-utf16le", "", "`iconv -f UTF-16LE -t EUC-JP-MS`"),
    ("big", "icvconv-jobs", "edict as UTF-8 repeated (%.2f GB)" % (big / 1e9), "`icvconv -j 0 -f UTF-8 -t EUC-JP`"),
    ("big", "iconv-utf8", "", "`iconv -f UTF-8 -t EUC-JP-MS`"),
]
for inp, cmd, name, label in labels:
    walls = list(runs[(inp, cmd)].values())
    out.append("| %s | %s | %.3f (%.3f–%.3f) |" % ((name, label) + spread(walls)))
out.append("")
out.append("| goal | measured: median (min–max) |")
out.append("| --- | --- |")
out.append("| from UTF-8, one thread, ≥ 3× iconv | **%.2f×** (%.2f–%.2f) |" % paired("edict", "iconv-utf8", "icvconv-utf8"))
out.append("| from UTF-16LE, one thread, ≥ 3× iconv | **%.2f×** (%.2f–%.2f) |" % paired("edict", "iconv-utf16le", "icvconv-utf16le"))
out.append("| `-j 0` on ~1 GB of UTF-8, ≥ 12× iconv | **%.2f×** (%.2f–%.2f) |" % paired("big", "iconv-utf8", "icvconv-jobs"))
out.append("")
out.append("Ratios above 1× mean `icvconv` is faster.")
open(out_path, "w").write("\n".join(out) + "\n")
PY

python3 tools/publish_section.py "way-back rows" bench-back.sh "$section" $quick
