#!/usr/bin/env bash
# Whole-process benchmark: icvconv on EUC-JP text, icvconv --input=wchar on
# the same characters as process code, glibc iconv(1), ICU uconv, and cat of
# the same text as the floor, each a whole process writing to /dev/null.
# The commands run in turns (one run of each, then the next round), after a
# warm-up round that also checks every command succeeds; wall time and peak
# memory (/usr/bin/time %M) of every run are kept, and the report gives the
# median with the range, and each peer's time over icvconv's, paired round
# by round so that drift of the machine's speed cancels.
#
#   tools/bench-process.sh             edict and a ~1 GB file built from it;
#                                      writes its section of bench/RESULTS.md
#   tools/bench-process.sh --quick     edict only, 3 rounds; the report goes
#                                      to build/bench-process-quick.md
#   --runs N                           rounds (default 7; 3 with --quick)
#   --big-runs N                       rounds on the ~1 GB file (default 3)
#
# The inputs are generated in a temporary directory, deleted at the end.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

quick=0
runs=""
big_runs=3
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) quick=1 ;;
    --runs) runs=$2; shift ;;
    --big-runs) big_runs=$2; shift ;;
    *) echo "bench-process.sh: unknown argument '$1'" >&2; exit 2 ;;
  esac
  shift
done
if [ -z "$runs" ]; then runs=$([ $quick = 1 ] && echo 3 || echo 7); fi

. tools/bench-common.sh
bench_setup

# The process code of a text's characters, by the same rule as the samples'
# generator (the module's __get_eucwchar); the text must be valid EUC-JP.
to_wchar() {
  python3 - "$1" "$2" <<'EOF'
import array, sys
sys.path.insert(0, "examples")
from make_samples import process_code
data = open(sys.argv[1], "rb").read()
out = array.array("I")
i = 0
while i < len(data):
    b = data[i]
    n = 1 if b < 0x80 else 3 if b == 0x8F else 2
    out.append(process_code(data[i:i + n]))
    i += n
assert i == len(data), "the text ends inside a character"
assert sys.byteorder == "little"
open(sys.argv[2], "wb").write(out.tobytes())
EOF
}

echo "bench-process.sh: preparing the inputs in $tmp" >&2
cp "$edict" "$tmp/edict.eucjp"
to_wchar "$tmp/edict.eucjp" "$tmp/edict.wchar"
inputs=(edict)
if [ $quick = 0 ]; then
  # About 1 GB of text: edict repeated, and its process code likewise.
  copies=$(( (1000000000 + $(stat -c %s "$edict") - 1) / $(stat -c %s "$edict") ))
  for ((i = 0; i < copies; ++i)); do cat "$tmp/edict.eucjp"; done > "$tmp/big.eucjp"
  for ((i = 0; i < copies; ++i)); do cat "$tmp/edict.wchar"; done > "$tmp/big.wchar"
  inputs+=(big)
fi

# One timed run: appends "input command round wall_seconds peak_kb".
timed() {
  local input=$1 name=$2 round=$3
  shift 3
  local start end
  start=$(date +%s%N)
  if ! /usr/bin/time -f %M -o "$tmp/peak" "$@" > /dev/null 2> "$tmp/err"; then
    echo "bench-process.sh: $name failed on $input:" >&2
    cat "$tmp/err" >&2
    exit 1
  fi
  end=$(date +%s%N)
  echo "$input $name $round $(( end - start )) $(tail -n 1 "$tmp/peak")" >> "$tmp/rows"
}

: > "$tmp/rows"
for input in "${inputs[@]}"; do
  text="$tmp/$input.eucjp"
  wchar="$tmp/$input.wchar"
  n=$runs
  if [ "$input" = big ]; then n=$big_runs; fi
  for ((round = 0; round <= n; ++round)); do  # round 0 is the warm-up
    echo "bench-process.sh: $input round $round of $n" >&2
    timed "$input" cat "$round" cat "$text"
    timed "$input" icvconv "$round" "$icvconv" "$text"
    timed "$input" icvconv-wchar "$round" "$icvconv" --input=wchar "$wchar"
    timed "$input" iconv "$round" iconv -f EUC-JP -t UTF-16LE "$text"
    timed "$input" uconv "$round" uconv -f euc-jp -t UTF-16LE "$text"
  done
done

sizes="edict $(stat -c %s "$tmp/edict.eucjp") $(stat -c %s "$tmp/edict.wchar")"
if [ $quick = 0 ]; then sizes="$sizes big $(stat -c %s "$tmp/big.eucjp") $(stat -c %s "$tmp/big.wchar")"; fi

section="$tmp/section.md"
python3 - "$tmp/rows" "$section" "$sizes" "$(uname -srm)" "$(nproc)" <<'EOF'
import statistics, sys, time
rows_path, out_path, sizes, system, cores = sys.argv[1:]
words = sizes.split()
size = {words[i]: (int(words[i + 1]), int(words[i + 2])) for i in range(0, len(words), 3)}
runs = {}  # (input, command) -> {round: (seconds, peak_kb)}
for line in open(rows_path):
    inp, cmd, rnd, ns, kb = line.split()
    if rnd != "0":
        runs.setdefault((inp, cmd), {})[int(rnd)] = (int(ns) / 1e9, int(kb))
model = next((l.split(":", 1)[1].strip() for l in open("/proc/cpuinfo") if l.startswith("model name")), "?")

def spread(values):
    return statistics.median(values), min(values), max(values)

def paired(inp, a, b):
    """a's wall over b's, round by round."""
    ra, rb = runs[(inp, a)], runs[(inp, b)]
    return spread([ra[r][0] / rb[r][0] for r in ra])

labels = {
    "cat": "`cat` (the floor)",
    "icvconv": "`icvconv` (EUC-JP text)",
    "icvconv-wchar": "`icvconv --input=wchar` (process code)",
    "iconv": "`iconv -f EUC-JP -t UTF-16LE`",
    "uconv": "`uconv -f euc-jp -t UTF-16LE`",
}
names = {"edict": "edict", "big": "edict repeated to ~1 GB"}
out = []
out.append("## Whole processes")
out.append("")
out.append("`tools/bench-process.sh`: each command a whole process converting the same text to UTF-16LE "
           "on `/dev/null`, in turns, after a warm-up round; the i386 `icvconv`. Medians with the range "
           "(min–max) of %d rounds; ratios are paired round by round. Machine: %s, %s cores online, %s. "
           "Measured %s." % (len(next(iter(runs.values()))), model, cores, system,
                             time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime())))
for inp in ("edict", "big"):
    if (inp, "cat") not in runs:
        continue
    text, wchar = size[inp]
    out.append("")
    out.append("### %s (%.1f MB of text, %.1f MB of process code)" % (names[inp], text / 1e6, wchar / 1e6))
    out.append("")
    out.append("| command | wall, s: median (min–max) | peak memory, MB: median (max) |")
    out.append("| --- | --- | --- |")
    for cmd in labels:
        walls = [v[0] for v in runs[(inp, cmd)].values()]
        peaks = [v[1] / 1024 for v in runs[(inp, cmd)].values()]
        out.append("| %s | %.3f (%.3f–%.3f) | %.1f (%.1f) |" % ((labels[cmd],) + spread(walls) +
                                                               (statistics.median(peaks), max(peaks))))
    out.append("")
    out.append("| goal | measured: median (min–max) |")
    out.append("| --- | --- |")
    for peer, goal in (("iconv", 5), ("uconv", 5)):
        out.append("| `icvconv` ≥ %d× faster than %s | **%.2f×** (%.2f–%.2f) |" % ((goal, peer) + paired(inp, peer, "icvconv")))
    out.append("| `icvconv --input=wchar` ≥ 6× faster than iconv | **%.2f×** (%.2f–%.2f) |" % paired(inp, "iconv", "icvconv-wchar"))
    peak = max(max(v[1] for v in runs[(inp, c)].values()) for c in ("icvconv", "icvconv-wchar")) / 1024
    out.append("| peak memory of `icvconv` < 16 MB | **%.1f MB** (largest run of either form) |" % peak)
    out.append("| `icvconv` over `cat` (the floor), wall | %.1f× (%.1f–%.1f) |" % paired(inp, "icvconv", "cat"))
out.append("")
out.append("Ratios above 1× mean `icvconv` is faster.")
open(out_path, "w").write("\n".join(out) + "\n")
EOF

python3 tools/publish_section.py "whole-process rows" bench-process.sh "$section" $quick
