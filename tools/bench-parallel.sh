#!/usr/bin/env bash
# Scaling benchmark of icvconv -j: whole processes converting edict and a
# ~1 GB file made of edict repeated to UTF-16LE on /dev/null, with 1, 2, 4
# and 8 workers and one per CPU, beside glibc iconv(1), ICU uconv and cat;
# and to UTF-8 with one worker and one per CPU, beside iconv(1) to UTF-8
# and GNU parallel --pipepart -k running it on as many CPUs.
# The commands run in turns (one run of each, then the next round) after a
# warm-up round that also checks that every command succeeds; each run is
# timed by tools/run_timed.py (wall time around the fork and the reaping,
# CPU time from the child's own accounting, peak memory from GNU time), so
# that a run of a few milliseconds carries no clock command's start-up, only
# GNU time's own (well under a millisecond). The report
# gives medians with the range, and the peers'
# wall time over icvconv's paired round by round.
#
#   tools/bench-parallel.sh              both inputs; writes its section of
#                                        bench/RESULTS.md
#   --quick                              edict only, 3 rounds; the report
#                                        goes to build/bench-parallel-quick.md
#   --runs N                             rounds on edict (default 7)
#   --big-runs N                         rounds on the ~1 GB file (default 3)
#   --baseline PATH                      an older icvconv to time beside
#                                        -j 1 (the one-worker goal)
#   --report FILE                        write the section to FILE rather
#                                        than publish it
#
# The ~1 GB file is made in a temporary directory and deleted at the end.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

quick=0
runs=7
big_runs=3
baseline=""
report=""
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) quick=1; runs=3 ;;
    --runs) runs=$2; shift ;;
    --big-runs) big_runs=$2; shift ;;
    --baseline) baseline=$2; shift ;;
    --report) report=$2; shift ;;
    *) echo "bench-parallel.sh: unknown argument '$1'" >&2; exit 2 ;;
  esac
  shift
done

. tools/bench-common.sh
bench_setup
tools/install-deps.sh parallel >&2
# The CPUs icvconv -j 0 takes: those this process may run on.
cpus=$(nproc)
inputs=(edict)
declare -A file=([edict]="$edict")
if [ $quick = 0 ]; then
  copies=$(( (1000000000 + $(stat -c %s "$edict") - 1) / $(stat -c %s "$edict") ))
  for ((i = 0; i < copies; ++i)); do cat "$edict"; done > "$tmp/big.eucjp"
  file[big]="$tmp/big.eucjp"
  inputs+=(big)
fi

# The commands, by name.
declare -A command=(
  [cat]="cat"
  [j1]="$icvconv -j 1"
  [j2]="$icvconv -j 2"
  [j4]="$icvconv -j 4"
  [j8]="$icvconv -j 8"
  [all]="$icvconv -j 0"
  [iconv]="iconv -f EUC-JP -t UTF-16LE"
  [uconv]="uconv -f euc-jp -t UTF-16LE"
  [u8j1]="$icvconv -j 1 -t UTF-8"
  [u8all]="$icvconv -j 0 -t UTF-8"
  [iconv8]="iconv -f EUC-JP -t UTF-8"
  # The input cut at newlines into one block a job, a job a CPU, the
  # output kept in order: what a user with many cores would run.
  [pipepart8]="parallel --will-cite --pipepart -k -j $cpus --block -1 -a @FILE iconv -f EUC-JP -t UTF-8"
)
order=(cat j1 j2 j4 j8 all iconv uconv u8j1 u8all iconv8 pipepart8)
if [ -n "$baseline" ]; then
  command[baseline]="$baseline"
  order+=(baseline)
fi

# One run: appends "input name round wall_ns cpu_s peak_kb".
: > "$tmp/rows"
for input in "${inputs[@]}"; do
  n=$runs
  if [ "$input" = big ]; then n=$big_runs; fi
  for ((round = 0; round <= n; ++round)); do  # round 0 is the warm-up
    echo "bench-parallel.sh: $input round $round of $n" >&2
    for name in "${order[@]}"; do
      # The file goes where the command says @FILE, else last.
      line=${command[$name]}
      if [[ $line == *@FILE* ]]; then line=${line//@FILE/${file[$input]}}; else line="$line ${file[$input]}"; fi
      # shellcheck disable=SC2086
      if ! python3 tools/run_timed.py $line > "$tmp/time" 2> "$tmp/err"; then
        echo "bench-parallel.sh: $name failed on $input:" >&2
        cat "$tmp/err" >&2
        exit 1
      fi
      read -r wall cpu peak < "$tmp/time"
      echo "$input $name $round $wall $cpu $peak" >> "$tmp/rows"
    done
  done
done

section="$tmp/section.md"
python3 - "$tmp/rows" "$section" "$(uname -srm)" "$(nproc)" "$(stat -c %s "${file[${inputs[-1]}]}")" <<'EOF'
import statistics, sys, time
rows_path, out_path, system, cores, big_size = sys.argv[1:]
runs = {}  # (input, name) -> {round: (wall, cpu, peak_kb)}
for line in open(rows_path):
    inp, name, rnd, wall, cpu, kb = line.split()
    if rnd != "0":
        runs.setdefault((inp, name), {})[int(rnd)] = (int(wall) / 1e9, float(cpu), int(kb))
model = next((l.split(":", 1)[1].strip() for l in open("/proc/cpuinfo") if l.startswith("model name")), "?")

def med(values):
    return "%.3f (%.3f–%.3f)" % (statistics.median(values), min(values), max(values))

def ratio(inp, slow, fast):
    """slow's wall over fast's, round by round: median (min–max)."""
    a, b = runs[(inp, slow)], runs[(inp, fast)]
    r = [a[k][0] / b[k][0] for k in a]
    return statistics.median(r), min(r), max(r)

labels = {
    "cat": "`cat` (the floor)", "j1": "`icvconv -j 1`", "j2": "`icvconv -j 2`", "j4": "`icvconv -j 4`",
    "j8": "`icvconv -j 8`", "all": "`icvconv -j 0` (%s CPUs)" % cores, "iconv": "`iconv -f EUC-JP -t UTF-16LE`",
    "uconv": "`uconv -f euc-jp -t UTF-16LE`", "baseline": "`icvconv` before -j (one worker)",
}
labels8 = {
    "u8j1": "`icvconv -j 1 -t UTF-8`", "u8all": "`icvconv -j 0 -t UTF-8` (%s CPUs)" % cores,
    "iconv8": "`iconv -f EUC-JP -t UTF-8`",
    "pipepart8": "`parallel --pipepart -k -j %s` running `iconv -f EUC-JP -t UTF-8`" % cores,
}
names = {"edict": "edict (19.0 MB)", "big": "edict repeated to ~1 GB (%.2f GB)" % (int(big_size) / 1e9)}
out = ["## Parallel conversion: scaling", ""]
out.append("`tools/bench-parallel.sh`: whole processes converting to UTF-16LE on `/dev/null`, in turns, after "
           "a warm-up round; the i386 `icvconv`. Wall time in seconds, from the fork to the reaping; CPU time "
           "(user + system) from the child's own accounting, peak memory from GNU time: medians with the range of %d rounds; ratios paired "
           "round by round. Machine: %s, %s CPUs online, %s. Measured %s." %
           (len(next(iter(runs.values()))), model, cores, system, time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime())))
def goals_utf16le(inp):
    lines = []
    if inp == "big":
        for peer in ("iconv", "uconv"):
            lines.append("| every CPU ≥ 12× faster than %s | **%.2f×** (%.2f–%.2f) |" % ((peer,) + ratio(inp, peer, "all")))
        peak = max(x[2] for x in runs[(inp, "all")].values()) / 1024
        lines.append("| every CPU in under 64 MB | **%.1f MB** (largest run) |" % peak)
    else:
        lines.append("| every CPU ≥ 6× faster than iconv | **%.2f×** (%.2f–%.2f) |" % ratio(inp, "iconv", "all"))
    if (inp, "baseline") in runs:
        lines.append("| `-j 1` no slower than before (before's wall over -j 1's) | **%.2f×** (%.2f–%.2f) |" %
                     ratio(inp, "baseline", "j1"))
    return lines

def goals_utf8(inp):
    lines = []
    if inp == "big":
        lines.append("| every CPU ≥ 12× faster than `iconv -f EUC-JP -t UTF-8` | **%.2f×** (%.2f–%.2f) |" %
                     ratio(inp, "iconv8", "u8all"))
        lines.append("| every CPU ≥ 5× faster than `parallel --pipepart -k` on the same CPUs | **%.2f×** (%.2f–%.2f) |" %
                     ratio(inp, "pipepart8", "u8all"))
        peak = max(x[2] for x in runs[(inp, "u8all")].values()) / 1024
        lines.append("| every CPU in under 64 MiB | **%.1f MiB** (largest run) |" % peak)
    else:
        lines.append("| `-j 1 -t UTF-8` ≥ 3× faster than `iconv -f EUC-JP -t UTF-8` | **%.2f×** (%.2f–%.2f) |" %
                     ratio(inp, "iconv8", "u8j1"))
    lines.append("| `-j 1`: UTF-8's wall over UTF-16LE's ≤ 1.25× | **%.2f×** (%.2f–%.2f) |" % ratio(inp, "u8j1", "j1"))
    return lines

# A table an output form, in this order: the command that says the form was
# run, the line that opens its table, its commands, the two peers whose wall
# time is set over each command's, and its goals.
forms = [
    {"ran": "cat", "opening": lambda inp: "### " + names[inp], "labels": labels,
     "peers": (("iconv", "iconv's"), ("uconv", "uconv's")), "goal": "goal", "goals": goals_utf16le},
    {"ran": "u8j1", "opening": lambda inp: "To UTF-8, in the same rounds:", "labels": labels8,
     "peers": (("iconv8", "iconv's"), ("pipepart8", "parallel --pipepart's")), "goal": "goal, to UTF-8",
     "goals": goals_utf8},
]

for inp in ("edict", "big"):
    for form in forms:
        if (inp, form["ran"]) not in runs:
            break
        (first, first_name), (second, second_name) = form["peers"]
        out += ["", form["opening"](inp), "",
                "| command | wall, s | CPU, s | peak memory, MB | %s wall over this | %s wall over this |" %
                (first_name, second_name),
                "| --- | --- | --- | --- | --- | --- |"]
        for name, label in form["labels"].items():
            if (inp, name) not in runs:
                continue
            v = runs[(inp, name)].values()
            peaks = [x[2] / 1024 for x in v]
            out.append("| %s | %s | %s | %.1f (max %.1f) | %.2f× (%.2f–%.2f) | %.2f× (%.2f–%.2f) |" % (
                label, med([x[0] for x in v]), med([x[1] for x in v]), statistics.median(peaks), max(peaks),
                *ratio(inp, first, name), *ratio(inp, second, name)))
        out += ["", "| %s | measured: median (min–max) |" % form["goal"], "| --- | --- |"] + form["goals"](inp)
out += ["", "Ratios above 1× mean `icvconv` is faster."]
open(out_path, "w").write("\n".join(out) + "\n")
EOF

if [ -n "$report" ]; then
  cp "$section" "$report"
  cat "$section"
else
  python3 tools/publish_section.py "parallel scaling" bench-parallel.sh "$section" $quick
fi
