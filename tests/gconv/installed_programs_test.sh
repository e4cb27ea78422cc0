#!/bin/sh
# Programs nobody here wrote, converting through the adapter the way they
# do once the package is installed: the native build's install tree
# (DESTDIR, cmake --install) laid over glibc's gconv directories by
# installed_gconv.sh, GCONV_PATH unset, so glibc finds the charsets in its
# cache.
#   iconv(1)  -l names every charset of gconv-modules; samples of both
#             sources to UTF-8 give the expected bytes; a -RESTORE source to
#             UTF-8 or UTF-16BE (it has the direct UTF-16LE step only), and
#             any charset to a variant, are refused as not supported with
#             exit status 1, not an abort, and iconv_open (through ctypes)
#             fails with EINVAL.
#   git       commit messages stored in EUC-JP-WUK (kana, kanji, an
#             unmapped cell) and EUC-JP-WUK-HEX (also an invalid byte),
#             shown by git show with i18n.logOutputEncoding=UTF-8.
#   Perl, PHP Text::Iconv's convert(), which sizes its buffer from the
#             input and calls again with the same room after E2BIG, and
#             PHP's iconv(): text, and short -HEX inputs whose forms are
#             many times longer (two bytes become 24).
#   Python    iconv(3) through ctypes with one small buffer, called again
#             after each E2BIG, for every room up to 50 bytes (past a whole
#             unmapped cell's forms, 24 bytes in UTF-8), against one
#             call with ample room (iconv_small_room.py): -HEX with
#             unmapped cells and invalid bytes to UTF-8, UTF-16LE and the
#             chain targets UTF-16BE and SHIFT_JIS, process code, -RESTORE,
#             and conversions that stop at an invalid byte or at a character
#             SHIFT_JIS lacks.
#   vim       a file edited with ++enc=euc-jp-wuk (and -hex), written as
#             UTF-8. (xmllint is no client: libxml2 takes a charset only if
#             iconv converts both to and from it.)
# The expected bytes come from the examples' UTF-16LE files, or from
# icvconv for the hex forms, turned into UTF-8 by glibc's own iconv outside
# the namespace. Every program runs under timeout, so a caller that a step
# keeps from progressing fails the test instead of stalling it.
# Usage: installed_programs_test.sh BUILD_DIR ICVCONV SCRATCH
# Exit status 0, 1 on a failure, 77 when no private mount namespace can be
# had (not root).
set -u
here=$(cd "$(dirname "$0")" && pwd)
examples=$(cd "$here/../../examples" && pwd)

if [ "${1:-}" != --inside ]; then
    [ $# -eq 3 ] || { echo "usage: installed_programs_test.sh BUILD_DIR ICVCONV SCRATCH" >&2; exit 2; }
    build=$1 icvconv=$2 scratch=$3
    rm -rf "$scratch"
    mkdir -p "$scratch/in" "$scratch/want"
    DESTDIR=$scratch/tree cmake --install "$build" --prefix /usr > "$scratch/install.log" 2>&1 ||
        { cat "$scratch/install.log"; exit 1; }
    for tool in git perl python3 vim php; do
        command -v "$tool" > /dev/null || { echo "FAIL: $tool is missing (tools/install-deps.sh installs it)"; exit 1; }
    done

    in=$scratch/in want=$scratch/want
    cat "$examples/kana_kanji.eucjp" "$examples/unmapped.eucjp" > "$in/message.eucjp"
    cat "$examples/kana_kanji.eucjp" "$examples/vendor_rows.eucjp" > "$in/sjis_stop.eucjp"
    printf '\251\241' > "$in/unmapped_cell.eucjp"
    printf 'ab\251\241' > "$in/ab_unmapped.eucjp"
    printf '\240' > "$in/invalid_byte.eucjp"
    printf 'abNI--A1NI--14IL--A0x\n' > "$in/forms.eucjp"
    to_utf8() { iconv -f UTF-16LE -t UTF-8 "$@"; }
    to_utf8 "$examples/kana_kanji.utf16le" > "$want/kana_kanji.utf8"
    to_utf8 "$examples/illegal.hex.utf16le" > "$want/illegal.hex.utf8"
    cat "$examples/kana_kanji.utf16le" "$examples/unmapped.utf16le" | to_utf8 > "$want/message.utf8"
    cp "$here/faults.eucjp" "$in/"
    for name in faults unmapped_cell ab_unmapped invalid_byte; do
        "$icvconv" --illegal=hex --non-identical=hex "$in/$name.eucjp" | to_utf8 > "$want/$name.hex.utf8"
    done
    for file in "$want"/*; do
        [ -s "$file" ] || { echo "FAIL: no expected output in $file"; exit 1; }
    done
    modules=$(find "$scratch/tree/usr/lib" -path '*/gconv/*' -name gconv-modules | head -1)
    [ -n "$modules" ] || { echo "FAIL: the install tree holds no gconv-modules under usr/lib/*/gconv"; exit 1; }
    exec sh "$here/installed_gconv.sh" "$scratch/tree" "$scratch/gconv" sh "$0" --inside "$scratch" "$modules"
fi

# Inside the namespace, the package installed.
scratch=$2 modules=$3
in=$scratch/in want=$scratch/want out=$scratch/out
mkdir -p "$out"
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
same() {  # same WANT GOT WHAT
    if cmp -s "$1" "$2"; then
        echo "ok $3"
    else
        fail "$3: got $(od -An -tx1 "$2" | head -3 | tr -s ' \n' ' '), want $(od -An -tx1 "$1" | head -3 | tr -s ' \n' ' ')"
    fi
}
run() { timeout 6 "$@"; }

# iconv(1).
listed=$(iconv -l | tr ', ' '\n\n')
for name in $(awk '$1 == "module" && $2 != "INTERNAL" { print $2 }' "$modules" | sort -u); do
    printf '%s\n' "$listed" | grep -qx "$name" || fail "iconv -l lacks $name"
done
run iconv -f EUC-JP-WUK -t UTF-8 "$examples/kana_kanji.eucjp" > "$out/iconv.utf8"
same "$want/kana_kanji.utf8" "$out/iconv.utf8" "iconv -f EUC-JP-WUK -t UTF-8"
run iconv -f WCHAR_T-EUCJP-HEX -t UTF-8 "$examples/illegal.wchar" > "$out/iconv_wchar.utf8"
same "$want/illegal.hex.utf8" "$out/iconv_wchar.utf8" "iconv -f WCHAR_T-EUCJP-HEX -t UTF-8"
# A pair the adapter does not offer: iconv_open fails with EINVAL, and
# iconv(1) says the conversion is not supported, exit status 1 (given any
# other errno by the step's init, it prints "failed to start conversion
# processing" and that errno's text). A -RESTORE source has the direct
# UTF-16LE step only; no variant is a target.
while read -r source target; do
    run python3 "$here/iconv_small_room.py" --refused $source $target 2>&1 ||
        fail "iconv_open($target, $source): exit status $?"
    run iconv -f $source -t $target "$examples/kana_kanji.eucjp" > "$out/refused" 2> "$out/refused.err"
    rc=$?
    if [ $rc -ne 1 ] || [ -s "$out/refused" ] || ! grep -q "^iconv: conversions\? .* not supported$" "$out/refused.err"; then
        fail "iconv -f $source -t $target: exit status $rc (want 1), $(wc -c < "$out/refused") bytes out, stderr: $(head -2 "$out/refused.err")"
    else
        echo "ok iconv -f $source -t $target refused: $(head -1 "$out/refused.err")"
    fi
done <<EOF
EUC-JP-WUK-RESTORE UTF-8
EUC-JP-WUK-RESTORE UTF-16BE
WCHAR_T-EUCJP-RESTORE UTF-8
WCHAR_T-EUCJP-RESTORE UTF-16BE
UTF-8 EUC-JP-WUK
UTF-16LE WCHAR_T-EUCJP-HEX
EOF

# git: each message committed in its encoding, shown as UTF-8. git's %B
# ends the message with one more newline.
export HOME=$scratch/home GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null
export GIT_AUTHOR_NAME=wuk GIT_AUTHOR_EMAIL=wuk@example.org GIT_AUTHOR_DATE=2026-01-01T00:00:00Z
export GIT_COMMITTER_NAME=wuk GIT_COMMITTER_EMAIL=wuk@example.org GIT_COMMITTER_DATE=2026-01-01T00:00:00Z
mkdir -p "$HOME"
git init -q "$scratch/repo"
while read -r encoding message expected; do
    git -C "$scratch/repo" -c i18n.commitEncoding=$encoding commit -q --allow-empty -F "$in/$message" ||
        { fail "git commit in $encoding"; continue; }
    git -C "$scratch/repo" cat-file commit HEAD | grep -qx "encoding $encoding" ||
        fail "git did not record encoding $encoding"
    { cat "$want/$expected"; echo; } > "$out/git.want"
    run git -C "$scratch/repo" -c i18n.logOutputEncoding=UTF-8 show -s --format=%B HEAD > "$out/git.got"
    same "$out/git.want" "$out/git.got" "git show of a message in $encoding"
done <<EOF
EUC-JP-WUK message.eucjp message.utf8
EUC-JP-WUK-HEX faults.eucjp faults.hex.utf8
EOF

# Perl's Text::Iconv and PHP's iconv().
perl_convert='
    open my $f, "<:raw", $ARGV[1] or die "$ARGV[1]: $!";
    local $/; my $text = <$f>;
    my $r = Text::Iconv->new($ARGV[0], "UTF-8")->convert($text);
    defined $r or die "convert failed\n";
    binmode STDOUT; print $r;'
php_convert='$r = iconv($argv[1], "UTF-8", file_get_contents($argv[2])); if ($r === false) exit(1); echo $r;'
while read -r source input expected; do
    for binding in Text::Iconv php; do
        case $binding in
            Text::Iconv) run perl -MText::Iconv -e "$perl_convert" "$source" "$input" > "$out/binding.got" ;;
            php) run php -r "$php_convert" "$source" "$input" > "$out/binding.got" ;;
        esac
        rc=$?
        what="$binding $source $(basename "$input")"
        if [ $rc -ne 0 ]; then
            fail "$what: exit status $rc$([ $rc -eq 124 ] && echo ', timed out')"
        else
            same "$want/$expected" "$out/binding.got" "$what"
        fi
    done
done <<EOF
EUC-JP-WUK $examples/kana_kanji.eucjp kana_kanji.utf8
EUC-JP-WUK $in/message.eucjp message.utf8
EUC-JP-WUK-HEX $in/unmapped_cell.eucjp unmapped_cell.hex.utf8
EUC-JP-WUK-HEX $in/ab_unmapped.eucjp ab_unmapped.hex.utf8
EUC-JP-WUK-HEX $in/invalid_byte.eucjp invalid_byte.hex.utf8
EUC-JP-WUK-HEX $in/faults.eucjp faults.hex.utf8
EOF

# Python through ctypes, one small buffer.
while read -r source target input; do
    run python3 "$here/iconv_small_room.py" "$source" "$target" "$input" 50 || {
        rc=$?
        fail "small rooms $source -> $target $(basename "$input")$([ $rc -eq 124 ] && echo ': timed out')"
    }
done <<EOF
EUC-JP-WUK-HEX UTF-8 $in/faults.eucjp
EUC-JP-WUK-HEX UTF-16LE $in/faults.eucjp
EUC-JP-WUK-HEX UTF-16BE $in/faults.eucjp
EUC-JP-WUK-HEX SHIFT_JIS $in/faults.eucjp
WCHAR_T-EUCJP-HEX UTF-8 $examples/illegal.wchar
WCHAR_T-EUCJP-HEX UTF-16LE $examples/illegal.wchar
EUC-JP-WUK-RESTORE UTF-16LE $in/forms.eucjp
EUC-JP-WUK UTF-8 $in/faults.eucjp
EUC-JP-WUK SHIFT_JIS $in/sjis_stop.eucjp
EOF

# vim: the file read through iconv, written as UTF-8 as it was read.
while read -r encoding input expected; do
    rm -f "$out/vim.got"
    run vim -Es -N -u NONE -i NONE -c 'set encoding=utf-8 fileencodings=' -c "edit ++enc=$encoding $input" \
        -c 'set fileencoding=utf-8' -c "write! $out/vim.got" -c 'quit!' < /dev/null > /dev/null 2>&1
    rc=$?
    if [ $rc -ne 0 ] || [ ! -f "$out/vim.got" ]; then
        fail "vim ++enc=$encoding $(basename "$input"): exit status $rc"
    else
        same "$want/$expected" "$out/vim.got" "vim ++enc=$encoding $(basename "$input")"
    fi
done <<EOF
euc-jp-wuk $in/message.eucjp message.utf8
euc-jp-wuk-hex $in/faults.eucjp faults.hex.utf8
EOF

[ "$failures" -eq 0 ] || { echo "$failures failures"; exit 1; }
