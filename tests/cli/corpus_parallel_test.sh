#!/bin/sh
# icvconv as a per-file filter under GNU parallel: a directory of EUC-JP
# files converted at once, one job per file, each output checked against
# glibc's iconv(1); a damaged file fails alone with exit status 1 and its
# message, and leaves the others' output whole; to UTF-8 as to UTF-16LE.
#   corpus_parallel_test.sh ICVCONV
set -eu
icvconv=$1
edict=/usr/share/edict/edict
command -v parallel >/dev/null || { echo "GNU parallel is missing (Debian package parallel)"; exit 1; }
[ -r "$edict" ] || { echo "$edict is missing (Debian package edict)"; exit 1; }

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/in" "$dir/out"

# Twelve files of whole lines from edict, of sizes from one line to 3 MiB,
# so that some are converted on several threads and some on one.
lines=$(wc -l <"$edict")
i=0
for count in 1 7 100 1000 3000 9000 20000 30000 45000 60000 1 500; do
    i=$((i + 1))
    start=$(( (i * 7919) % (lines - count) + 1 ))
    tail -n "+$start" "$edict" | head -n "$count" >"$dir/in/part$i.eucjp"
done
# One damaged file: an invalid byte in its 41st line.
head -n 80 "$edict" | sed '41s/^/\xff/' >"$dir/in/damaged.eucjp"

# One job per file; --halt never so that every file is tried. The exit
# status of parallel is the number of jobs that failed.
status=0
parallel --will-cite --halt never "$icvconv -o $dir/out/{/.}.utf16le {} 2>$dir/out/{/.}.err" ::: "$dir"/in/*.eucjp ||
    status=$?
[ "$status" -eq 1 ] || { echo "parallel: $status jobs failed, expected the damaged one alone"; exit 1; }

for f in "$dir"/in/part*.eucjp; do
    name=$(basename "$f" .eucjp)
    iconv -f EUC-JP -t UTF-16LE "$f" >"$dir/want.utf16le"
    cmp "$dir/want.utf16le" "$dir/out/$name.utf16le" || { echo "$name: output differs from iconv(1)"; exit 1; }
    [ ! -s "$dir/out/$name.err" ] || { echo "$name: unexpected message"; cat "$dir/out/$name.err"; exit 1; }
done
grep -q "damaged.eucjp: .*at byte offset" "$dir/out/damaged.err" || { echo "damaged: no message"; exit 1; }

# To UTF-8 the same: each file what its UTF-16LE through iconv(1) gives,
# -j 4 what -j 1 gives, the damaged one failing alone with the same message.
status=0
parallel --will-cite --halt never "$icvconv -t UTF-8 -o $dir/out/{/.}.utf8 {} 2>$dir/out/{/.}.err8" ::: "$dir"/in/*.eucjp ||
    status=$?
[ "$status" -eq 1 ] || { echo "parallel to UTF-8: $status jobs failed, expected the damaged one alone"; exit 1; }
for f in "$dir"/in/*.eucjp; do
    name=$(basename "$f" .eucjp)
    iconv -f UTF-16LE -t UTF-8 "$dir/out/$name.utf16le" | cmp - "$dir/out/$name.utf8" ||
        { echo "$name: UTF-8 differs from the UTF-16LE through iconv(1)"; exit 1; }
    cmp "$dir/out/$name.err" "$dir/out/$name.err8" || { echo "$name: UTF-8 messages differ"; exit 1; }
    for jobs in 1 4; do
        $icvconv -t UTF-8 -j $jobs "$f" >"$dir/out/$name.j$jobs" 2>/dev/null || [ "$name" = damaged ] ||
            { echo "$name: -j $jobs -t UTF-8 failed"; exit 1; }
    done
    cmp "$dir/out/$name.j1" "$dir/out/$name.j4" || { echo "$name: -j 4 -t UTF-8 differs from -j 1"; exit 1; }
done

# The same corpus through standard input and output, the filter form that
# cluster engines use (a pipe in, a pipe out), with an explicit -j.
parallel --will-cite "$icvconv -j 3 <{} >$dir/out/{/.}.pipe" ::: "$dir"/in/part*.eucjp
for f in "$dir"/in/part*.eucjp; do
    name=$(basename "$f" .eucjp)
    cmp "$dir/out/$name.utf16le" "$dir/out/$name.pipe" || { echo "$name: the filter form differs"; exit 1; }
done

# Several workers give what one gives beyond the output: on a slow pipe a
# line is written as soon as it has arrived (the writer waits for it before
# it writes the next), the messages come in the same order, and standard
# input is left behind what was converted. (Waiting is bounded: a run that
# holds the line back makes the writer give up after 25 s, and the case
# fails.)
mkfifo "$dir/slow"
for jobs in -j1 -j4 -j0 ""; do
    : >"$dir/slow.out"
    timeout 60 $icvconv $jobs <"$dir/slow" >"$dir/slow.out" &
    reader=$!
    {
        printf 'hello\n'
        waited=0
        while [ "$(wc -c <"$dir/slow.out")" -lt 12 ] && [ $waited -lt 250 ]; do sleep 0.1; waited=$((waited + 1)); done
        [ $waited -lt 250 ] || : >"$dir/held"
        printf 'world\n'
    } >"$dir/slow"
    wait $reader || { echo "slow pipe $jobs: icvconv failed"; exit 1; }
    [ ! -e "$dir/held" ] || { echo "slow pipe $jobs: the first line was held back"; exit 1; }
    printf 'h\0e\0l\0l\0o\0\n\0w\0o\0r\0l\0d\0\n\0' | cmp - "$dir/slow.out" ||
        { echo "slow pipe $jobs: the output differs"; exit 1; }

    (cd "$dir/in" && $icvconv $jobs damaged.eucjp missing part2.eucjp >/dev/null 2>"$dir/messages$jobs") && exit 1
    cmp "$dir/messages-j1" "$dir/messages$jobs" || { echo "messages differ under $jobs"; exit 1; }

    { dd bs=1000 count=1 of=/dev/null 2>/dev/null; $icvconv $jobs >"$dir/rest.out"; cat >"$dir/after"; } <"$dir/in/part7.eucjp"
    tail -c +1001 "$dir/in/part7.eucjp" | iconv -f EUC-JP -t UTF-16LE | cmp - "$dir/rest.out" ||
        { echo "standard input under $jobs: the rest was not converted"; exit 1; }
    [ ! -s "$dir/after" ] || { echo "standard input under $jobs: not left behind what was converted"; exit 1; }
done
echo "corpus: $(ls "$dir"/in | wc -l) files converted by GNU parallel"
