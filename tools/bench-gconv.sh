#!/usr/bin/env bash
# Whole-process benchmark of glibc's iconv(3) with the gconv adapter
# (EUC-JP-WUK) against the same program with glibc's own EUC-JP-MS: only
# the converter differs. To UTF-16LE (the adapter's direct step) and to
# UTF-8 (its direct UTF-8 step), on edict and on a ~1 GB file made of
# edict repeated, in both word sizes: the 64-bit adapter through iconv(1),
# the 32-bit one through the i386 build's C client iconv_file (iconv(1) is
# the machine's 64-bit program), each against the same program with
# EUC-JP-MS. The commands run in turns, round by round, after a warm-up
# round; each run is timed by tools/run_timed.py; the report gives each
# command's median wall time with its range and the ratio EUC-JP-MS /
# EUC-JP-WUK, taken pair by pair within a round.
#
# The way back: iconv(1), 64-bit, -f UTF-8 -t EUC-JP-WUK against -t
# EUC-JP-MS, on edict as UTF-8 (as this build decodes it: glibc's
# EUC-JP-MS decodes a few cells to characters that have no cell here, A1DD
# to U+FF0D where this build has U+2212), in the same rounds; its ratio is
# EUC-JP-MS / EUC-JP-WUK.
#
# The short-call rows time what programs do with short strings: iconv_open +
# iconv + iconv_close of a 13-byte string (bench/short_calls.c, 64-bit and
# 32-bit, the mean of 100,000 after as many untimed), and PHP's loop of
# 200,000 iconv('EUC-JP-WUK', 'UTF-8', $s) against the same with EUC-JP-MS
# (timed inside PHP); their ratio is EUC-JP-WUK / EUC-JP-MS.
#
# By default the builds' runtime files are laid over private copies of
# glibc's gconv directories and its cache rebuilt there, in a private mount
# namespace, and everything runs without GCONV_PATH, as on a machine with
# the package installed (tests/gconv/installed_gconv.sh; needs root).
#
#   tools/bench-gconv.sh             edict (7 rounds) and ~1 GB (3 rounds)
#   --quick                          edict only, 3 rounds
#   --short                          the short-call rows only (7 rounds)
#   --runs N, --big-runs N           rounds on edict and on the ~1 GB file
#   --gconv-path                     GCONV_PATH naming the build directories
#                                    instead of the installed files
#   --baseline DIR                   the gconv directory of an older native
#                                    build, timed beside (with --gconv-path)
#
# The ~1 GB file is made in a temporary directory and deleted at the end.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# Inside the mount namespace: only the rounds (below), with the settings
# the outer run exported.
if [ "${WUK_BENCH_GCONV_INNER:-}" = 1 ]; then
  mode=inner
else
  mode=outer
fi

if [ $mode = outer ]; then
  quick=0 runs=7 big_runs=3 installed=1 baseline="" short_only=0
  while [ $# -gt 0 ]; do
    case "$1" in
      --quick) quick=1 runs=3 ;;
      --short) short_only=1 quick=1 ;;
      --runs) runs=$2; shift ;;
      --big-runs) big_runs=$2; shift ;;
      --gconv-path) installed=0 ;;
      --baseline) baseline=$(cd "$2" && pwd); shift ;;
      *) echo "bench-gconv.sh: unknown argument '$1'" >&2; exit 2 ;;
    esac
    shift
  done
  if [ $installed = 1 ] && { [ "$(id -u)" -ne 0 ] || ! unshare -m true 2>/dev/null; }; then
    echo "bench-gconv.sh: the installed files need root and a private mount namespace; use --gconv-path" >&2
    exit 2
  fi
  if [ -n "$baseline" ] && [ $installed = 1 ]; then
    # The installed files register the same charsets, which GCONV_PATH
    # would add to rather than replace.
    echo "bench-gconv.sh: --baseline needs --gconv-path" >&2
    exit 2
  fi

  tools/install-deps.sh edict time >&2
  edict=/usr/share/edict/edict

  # The 64-bit adapter for iconv(1); the 32-bit one and its C client.
  for preset in native i386; do
    if [ ! -f "build/$preset/build.ninja" ]; then cmake --preset "$preset" >&2; fi
    cmake --build --preset "$preset" --target wuk_gconv_dir iconv_file wuk_short_calls >&2
  done

  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  inputs="edict"
  cp "$edict" "$tmp/edict"
  GCONV_PATH=$root/build/native/gconv iconv -f EUC-JP-WUK -t UTF-8 "$edict" > "$tmp/edict.utf8"
  if [ $quick = 0 ]; then
    size=$(stat -c %s "$edict")
    copies=$(( (1000000000 + size - 1) / size ))
    for ((i = 0; i < copies; ++i)); do cat "$edict"; done > "$tmp/big"
    inputs="edict big"
  fi

  if [ $installed = 1 ]; then
    for preset in native i386; do
      DESTDIR=$tmp/tree cmake --install "build/$preset" --prefix /usr --component runtime > "$tmp/install.log" ||
        { cat "$tmp/install.log" >&2; exit 1; }
    done
    wuk64_path="" wuk32_path=""
    how="installed over a private copy of glibc's gconv directories, glibc's cache, no GCONV_PATH"
  else
    wuk64_path=$root/build/native/gconv wuk32_path=$root/build/i386/gconv
    how="GCONV_PATH naming the build's gconv directory"
  fi
  if [ $short_only = 1 ]; then inputs=""; fi
  export WUK_BENCH_GCONV_INNER=1 tmp runs big_runs inputs wuk64_path wuk32_path baseline
  export client32=$root/build/i386/tests/gconv/iconv_file
  export short64=$root/build/native/bench/wuk_short_calls short32=$root/build/i386/bench/wuk_short_calls
  : > "$tmp/rows"
  if [ $installed = 1 ]; then
    sh tests/gconv/installed_gconv.sh "$tmp/tree" "$tmp/gconv" bash "$0"
  else
    bash "$0"
  fi
  unset WUK_BENCH_GCONV_INNER

  echo "Measured $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2-)," \
    "the adapter $how; $runs rounds$( [ $short_only = 0 ] && echo " on edict")$( [ $quick = 0 ] && echo ", $big_runs on the ~1 GB file")."
  echo
  python3 - "$tmp/rows" <<'PY'
import statistics, sys
t = {}
for line in open(sys.argv[1]):
    inp, prog, conv, to, rnd, ns = line.split()
    if inp == "short" and rnd != "0":
        t.setdefault((prog, conv), {})[int(rnd)] = float(ns)
names = {"short64": ("iconv_open + iconv + iconv_close, 13 bytes, 64-bit", "µs", 1e3),
         "short32": ("iconv_open + iconv + iconv_close, 13 bytes, 32-bit", "µs", 1e3),
         "php": ("PHP, 200,000 × iconv(…, 'UTF-8', $s)", "s", 1e9)}
if t:
    print("| short calls | EUC-JP-WUK median (min-max) | EUC-JP-MS median (min-max) | ratio WUK/MS median (min-max) |")
    print("|---|---|---|---|")
    for prog, (name, unit, scale) in names.items():
        wuk, ms = t.get((prog, "EUC-JP-WUK")), t.get((prog, "EUC-JP-MS"))
        if not wuk:
            continue
        cell = lambda v: f"{statistics.median(v) / scale:.3f} {unit} ({min(v) / scale:.3f}-{max(v) / scale:.3f})"
        r = [wuk[k] / ms[k] for k in wuk]
        print(f"| {name} | {cell(list(wuk.values()))} | {cell(list(ms.values()))} | "
              f"**{statistics.median(r):.2f}×** ({min(r):.2f}-{max(r):.2f}) |")
    print()
PY
  if [ $short_only = 1 ]; then exit 0; fi
  python3 - "$tmp/rows" "$(stat -c %s "$tmp/edict")" "$( [ $quick = 0 ] && stat -c %s "$tmp/big" || echo 0)" <<'PY'
import statistics, sys
rows, edict_size, big_size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
t = {}
for line in open(rows):
    inp, prog, conv, to, rnd, ns = line.split()
    if rnd != "0" and inp != "short":
        t.setdefault((inp, prog, to, conv), {})[int(rnd)] = int(ns) / 1e9
sizes = {"edict": edict_size, "big": big_size}
programs = {"iconv64": "iconv(1), 64-bit", "client32": "iconv_file, 32-bit"}
def cell(v):
    return f"{statistics.median(v):.3f} ({min(v):.3f}-{max(v):.3f})"
def ratio(slow, fast):
    r = [slow[k] / fast[k] for k in fast]
    return f"**{statistics.median(r):.2f}×** ({min(r):.2f}-{max(r):.2f})"
print("| input | program | target | EUC-JP-WUK median s (min-max) | EUC-JP-MS median s (min-max) | MB/s WUK | MB/s MS | ratio MS/WUK median (min-max) |")
print("|---|---|---|---|---|---|---|---|")
for inp in ("edict", "big"):
    for prog in ("iconv64", "client32"):
        for to in ("UTF-16LE", "UTF-8"):
            wuk, ms = t.get((inp, prog, to, "EUC-JP-WUK")), t.get((inp, prog, to, "EUC-JP-MS"))
            if not wuk:
                continue
            mb = sizes[inp] / 1e6
            print(f"| {inp} ({mb:.0f} MB) | {programs[prog]} | {to} | {cell(list(wuk.values()))} | "
                  f"{cell(list(ms.values()))} | {mb / statistics.median(wuk.values()):.0f} | "
                  f"{mb / statistics.median(ms.values()):.0f} | {ratio(ms, wuk)} |")
back = {conv: t[("edict", "back64", "UTF-8", conv)] for conv in ("EUC-JP-WUK", "EUC-JP-MS")
        if ("edict", "back64", "UTF-8", conv) in t}
if len(back) == 2:
    print()
    print("| input | program | EUC-JP-WUK median s (min-max) | EUC-JP-MS median s (min-max) | ratio MS/WUK median (min-max) |")
    print("|---|---|---|---|---|")
    print(f"| edict as UTF-8 | iconv(1), 64-bit, -f UTF-8 -t ... | {cell(list(back['EUC-JP-WUK'].values()))} | "
          f"{cell(list(back['EUC-JP-MS'].values()))} | {ratio(back['EUC-JP-MS'], back['EUC-JP-WUK'])} |")
base = [k for k in t if k[3] == "baseline"]
if base:
    print()
    print("| input | target | baseline median s (min-max) | EUC-JP-WUK median s (min-max) | ratio baseline/WUK median (min-max) |")
    print("|---|---|---|---|---|")
    for inp, prog, to, _ in sorted(base):
        b, w = t[(inp, prog, to, "baseline")], t[(inp, prog, to, "EUC-JP-WUK")]
        print(f"| {inp} | {to} | {cell(list(b.values()))} | {cell(list(w.values()))} | {ratio(b, w)} |")
PY
  exit 0
fi

# The rounds. One timed run: appends "input program converter target round
# nanoseconds". The converter "baseline" is EUC-JP-WUK of the older build.
timed() {
  local input=$1 prog=$2 conv=$3 to=$4 round=$5 from=$3 path
  case $prog in
    iconv64) path=$wuk64_path ;;
    client32) path=$wuk32_path ;;
  esac
  if [ "$conv" = baseline ]; then from=EUC-JP-WUK path=$baseline; fi
  local run=(env)
  if [ -n "$path" ] && [ "$from" = EUC-JP-WUK ]; then run+=("GCONV_PATH=$path"); fi
  if [ "$prog" = iconv64 ]; then
    run+=(iconv -f "$from" -t "$to" "$tmp/$input")
  else
    run+=("$client32" "$from" "$to" "$tmp/$input" /dev/null)
  fi
  if ! python3 tools/run_timed.py "${run[@]}" > "$tmp/time" 2> "$tmp/err"; then
    echo "bench-gconv.sh: ${run[*]} failed:" >&2
    cat "$tmp/err" >&2
    exit 1
  fi
  read -r wall _ < "$tmp/time"
  echo "$input $prog $conv $to $round $wall" >> "$tmp/rows"
}

# One timed run of the way back, iconv(1) from edict as UTF-8 into conv:
# "edict back64 conv UTF-8 round nanoseconds".
timed_back() {
  local conv=$1 round=$2
  local run=(env)
  if [ -n "$wuk64_path" ] && [ "$conv" = EUC-JP-WUK ]; then run+=("GCONV_PATH=$wuk64_path"); fi
  run+=(iconv -f UTF-8 -t "$conv" "$tmp/edict.utf8")
  if ! python3 tools/run_timed.py "${run[@]}" > "$tmp/time" 2> "$tmp/err"; then
    echo "bench-gconv.sh: ${run[*]} failed:" >&2
    cat "$tmp/err" >&2
    exit 1
  fi
  read -r wall _ < "$tmp/time"
  echo "edict back64 $conv UTF-8 $round $wall" >> "$tmp/rows"
}

# One round of the short calls: "short program converter - round ns",
# the mean of one call (short64, short32) or the whole PHP loop.
short_round() {
  local round=$1 conv prog path out
  for conv in EUC-JP-WUK EUC-JP-MS; do
    for prog in short64 short32; do
      path=$wuk64_path
      if [ $prog = short32 ]; then path=$wuk32_path; fi
      local run=(env)
      if [ -n "$path" ] && [ "$conv" = EUC-JP-WUK ]; then run+=("GCONV_PATH=$path"); fi
      out=$("${run[@]}" "${!prog}" "$conv" UTF-16LE 100000) ||
        { echo "bench-gconv.sh: $prog $conv failed" >&2; exit 1; }
      echo "short $prog $conv - $round $out" >> "$tmp/rows"
    done
    if command -v php > /dev/null; then
      local run=(env)
      if [ -n "$wuk64_path" ] && [ "$conv" = EUC-JP-WUK ]; then run+=("GCONV_PATH=$wuk64_path"); fi
      out=$("${run[@]}" php -r '$s = "abc \xa4\xa2\xa5\xab\xb4\xc1\xbb\xfa\n"; $c = $argv[1];
        $t = hrtime(true);
        for ($i = 0; $i < 200000; $i++) { if (iconv($c, "UTF-8", $s) === false) exit(1); }
        echo hrtime(true) - $t, "\n";' "$conv") || { echo "bench-gconv.sh: php $conv failed" >&2; exit 1; }
      echo "short php $conv - $round $out" >> "$tmp/rows"
    fi
  done
}

for ((round = 0; round <= runs; ++round)); do  # round 0 is the warm-up
  echo "bench-gconv.sh: short calls round $round of $runs" >&2
  short_round "$round"
done

for input in $inputs; do
  n=$runs
  if [ "$input" = big ]; then n=$big_runs; fi
  for ((round = 0; round <= n; ++round)); do  # round 0 is the warm-up
    echo "bench-gconv.sh: $input round $round of $n" >&2
    for to in UTF-16LE UTF-8; do
      for prog in iconv64 client32; do
        timed "$input" "$prog" EUC-JP-WUK "$to" "$round"
        timed "$input" "$prog" EUC-JP-MS "$to" "$round"
      done
      if [ -n "$baseline" ]; then timed "$input" iconv64 baseline "$to" "$round"; fi
    done
    if [ "$input" = edict ]; then
      timed_back EUC-JP-WUK "$round"
      timed_back EUC-JP-MS "$round"
    fi
  done
done
