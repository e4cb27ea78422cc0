#!/bin/sh
# Programs nobody here wrote, converting through the adapter the way they
# do once the package is installed: the native build's install tree
# (DESTDIR, cmake --install) laid over glibc's gconv directories by
# installed_gconv.sh, GCONV_PATH unset, so glibc finds the charsets in its
# cache.
#   iconv(1)  -l names every charset of gconv-modules; samples of both
#             sources to UTF-8 give the expected bytes; a -RESTORE source to
#             UTF-8 or UTF-16BE (it has the direct UTF-16LE step only), and
#             WCHAR_T-EUCJP-RESTORE as a target, are refused as not
#             supported with exit status 1, not an abort, and iconv_open
#             (through ctypes) fails with EINVAL.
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
#             UTF-8.
# And the way back, each against glibc's EUC-JP-MS where both encode:
#   iconv(1)  into EUC-JP-WUK from UTF-8, UTF-16LE and UTF-16BE (through
#             INTERNAL), into WCHAR_T-EUCJP and back, -REPLACE, a character
#             without a cell refused or left out (-c) as EUC-JP-MS does, and
#             the round trips through -HEX and -RESTORE both ways;
#   xmllint   --encode EUC-JP-WUK, and reading the document it wrote, which
#             declares encoding="EUC-JP-WUK";
#   rsync     --iconv=UTF-8,EUC-JP-WUK writing file names;
#   bsdtar    zip member names with hdrcharset=EUC-JP-WUK;
#   PHP       iconv() both ways and iconv_substr();
#   vim       :set fenc=euc-jp-wuk, :w of what it read (NEC row 13's
#             circled one comes back as the bytes it was) and of UTF-8;
#   git       am with i18n.commitEncoding=EUC-JP-WUK storing a mail's
#             message in the charset, and log --encoding=EUC-JP-WUK.
# (gettext's msgconv is no client: it takes only the charset names of its
# own list of portable ones, in both directions, before it calls iconv.)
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
    for tool in git perl python3 vim php xmllint rsync bsdtar; do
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
    # The way back: text that glibc's EUC-JP-MS encodes as we do (kana,
    # kanji, a halfwidth katakana, NEC row 13's circled one, a JIS X 0212
    # letter), its bytes as EUC-JP-MS writes them, and the same in UTF-16LE
    # and UTF-16BE (a source reached through INTERNAL).
    printf 'abc \343\201\202\346\274\242\345\255\227 \357\275\261\342\221\240\303\251\n' > "$in/back.utf8"
    iconv -f UTF-8 -t EUC-JP-MS "$in/back.utf8" > "$want/back.eucjp"
    iconv -f UTF-8 -t UTF-16LE "$in/back.utf8" > "$in/back.utf16le"
    iconv -f UTF-8 -t UTF-16BE "$in/back.utf8" > "$in/back.utf16be"
    # A character no cell holds (the euro sign), amid ASCII.
    printf 'a\342\202\254b' > "$in/euro.utf8"
    # UTF-16LE with characters no cell holds (one a surrogate pair) and the
    # text of a form, for the round trip through -HEX and -RESTORE.
    printf 'a\342\202\254\360\237\230\200b IL--41' | iconv -f UTF-8 -t UTF-16LE > "$in/lossy.utf16le"
    # EUC-JP text with an unmapped cell, an invalid byte and the text of a
    # form, for the round trip the other way.
    printf 'a\251\241b\377cIL--41\n' > "$in/faults_short.eucjp"
    printf 'a\255\241b\n' > "$in/circled.eucjp"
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
    if [ ! -s "$1" ]; then
        fail "$3: nothing to compare with"
    elif cmp -s "$1" "$2"; then
        echo "ok $3"
    else
        fail "$3: got $(od -An -tx1 "$2" | head -3 | tr -s ' \n' ' '), want $(od -An -tx1 "$1" | head -3 | tr -s ' \n' ' ')"
    fi
}
run() { timeout 6 "$@"; }

# iconv(1).
listed=$(iconv -l | tr ', ' '\n\n')
for name in $(awk '$1 == "module" && $2 == "INTERNAL" { print $3 }' "$modules" | sort -u); do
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
# UTF-16LE step only; process code restores nothing as a target.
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
UTF-8 WCHAR_T-EUCJP-RESTORE
UTF-16LE WCHAR_T-EUCJP-RESTORE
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


# The way back: programs writing the charsets, each against glibc's
# EUC-JP-MS where both encode.
# iconv(1) into each charset and variant, from the direct sources and
# through INTERNAL, and the round trips through -HEX and -RESTORE.
for source in UTF-8 UTF-16LE UTF-16BE; do
    case $source in UTF-8) file=back.utf8 ;; UTF-16LE) file=back.utf16le ;; *) file=back.utf16be ;; esac
    run iconv -f $source -t EUC-JP-WUK "$in/$file" > "$out/back.got"
    same "$want/back.eucjp" "$out/back.got" "iconv -f $source -t EUC-JP-WUK, as -t EUC-JP-MS"
done
run iconv -f UTF-8 -t WCHAR_T-EUCJP "$in/back.utf8" | run iconv -f WCHAR_T-EUCJP -t UTF-8 > "$out/back.got"
same "$in/back.utf8" "$out/back.got" "iconv -t WCHAR_T-EUCJP and back"
run iconv -f UTF-16LE -t EUC-JP-WUK-HEX "$in/lossy.utf16le" | run iconv -f EUC-JP-WUK-RESTORE -t UTF-16LE > "$out/back.got"
same "$in/lossy.utf16le" "$out/back.got" "UTF-16LE through EUC-JP-WUK-HEX and EUC-JP-WUK-RESTORE"
run iconv -f EUC-JP-WUK-HEX -t UTF-8 "$in/faults_short.eucjp" | run iconv -f UTF-8 -t EUC-JP-WUK-RESTORE > "$out/back.got"
same "$in/faults_short.eucjp" "$out/back.got" "EUC-JP through UTF-8 with -HEX and back with -RESTORE"
printf 'a?b' > "$out/back.want"
run iconv -f UTF-8 -t EUC-JP-WUK-REPLACE "$in/euro.utf8" > "$out/back.got"
same "$out/back.want" "$out/back.got" "iconv -t EUC-JP-WUK-REPLACE"
# A character without a cell: refused at it as EUC-JP-MS refuses it, or
# with -c left out, exit status and bytes alike.
for c in "" -c; do
    run iconv $c -f UTF-8 -t EUC-JP-MS "$in/euro.utf8" > "$out/peer.got" 2> "$out/peer.err"
    peer=$?
    run iconv $c -f UTF-8 -t EUC-JP-WUK "$in/euro.utf8" > "$out/back.got" 2> "$out/back.err"
    rc=$?
    [ $rc -eq $peer ] && cmp -s "$out/peer.err" "$out/back.err" ||
        fail "iconv $c -t EUC-JP-WUK: exit status $rc, $(cat "$out/back.err") (EUC-JP-MS: $peer, $(cat "$out/peer.err"))"
    same "$out/peer.got" "$out/back.got" "iconv $c -t EUC-JP-WUK on a character without a cell, as EUC-JP-MS"
done

# xmllint writing a document in the charset, and reading it back.
printf '<?xml version="1.0" encoding="UTF-8"?>\n<r a="\343\201\202">\346\274\242\342\221\240\303\251</r>\n' > "$out/doc.xml"
run xmllint --encode EUC-JP-MS "$out/doc.xml" | sed 's/EUC-JP-MS/EUC-JP-WUK/' > "$out/doc.want"
run xmllint --encode EUC-JP-WUK "$out/doc.xml" > "$out/doc.wuk.xml"
same "$out/doc.want" "$out/doc.wuk.xml" "xmllint --encode EUC-JP-WUK, as EUC-JP-MS"
run xmllint "$out/doc.xml" > "$out/doc.want"
run xmllint --encode UTF-8 "$out/doc.wuk.xml" > "$out/doc.got"
same "$out/doc.want" "$out/doc.got" "xmllint reading a document declaring EUC-JP-WUK"

# rsync --iconv: the names written as the receiving side's charset says.
mkdir -p "$out/names"
name=$(printf '\343\201\202\342\221\240\303\251.txt')
touch "$out/names/$name"
for charset in EUC-JP-MS EUC-JP-WUK; do
    rm -rf "$out/rsync.$charset"
    run rsync -r --iconv=UTF-8,$charset "$out/names/" "$out/rsync.$charset/" || fail "rsync --iconv=UTF-8,$charset: exit status $?"
    ls "$out/rsync.$charset" > "$out/rsync.$charset.names"
done
same "$out/rsync.EUC-JP-MS.names" "$out/rsync.EUC-JP-WUK.names" "rsync --iconv=UTF-8,EUC-JP-WUK, as EUC-JP-MS"

# bsdtar writing zip member names in the charset.
for charset in EUC-JP-MS EUC-JP-WUK; do
    (cd "$out/names" && run bsdtar --format zip --options hdrcharset=$charset -cf "$out/names.$charset.zip" "$name") ||
        fail "bsdtar hdrcharset=$charset: exit status $?"
    python3 -c 'import sys, zipfile
for i in zipfile.ZipFile(sys.argv[1]).infolist(): sys.stdout.buffer.write(i.orig_filename.encode("cp437") + b"\n")' \
        "$out/names.$charset.zip" > "$out/names.$charset"
done
same "$out/names.EUC-JP-MS" "$out/names.EUC-JP-WUK" "bsdtar zip names in EUC-JP-WUK, as EUC-JP-MS"

# PHP: iconv() both ways and iconv_substr(), which counts and writes the
# charset's characters.
php_back='$t = file_get_contents($argv[2]);
$e = iconv("UTF-8", $argv[1], $t);
echo bin2hex($e), " ", iconv($argv[1], "UTF-8", $e) === $t ? "same" : "differs", " ",
    bin2hex(iconv_substr($e, 4, 3, $argv[1])), "\n";'
run php -r "$php_back" EUC-JP-MS "$in/back.utf8" > "$out/php.want"
run php -r "$php_back" EUC-JP-WUK "$in/back.utf8" > "$out/php.got"
same "$out/php.want" "$out/php.got" "PHP iconv() both ways and iconv_substr() in EUC-JP-WUK, as EUC-JP-MS"

# vim writing a file in the charset: read and written again, NEC row 13's
# circled one comes back as it was; written from UTF-8, as EUC-JP-MS.
vim_write() {  # vim_write INPUT OUTPUT EDIT_OPTION FENC
    rm -f "$2"
    run vim -Es -N -u NONE -i NONE -c 'set encoding=utf-8 fileencodings=' -c "edit $3 $1" \
        -c "set fileencoding=$4" -c "write! $2" -c 'quit!' < /dev/null > /dev/null 2>&1
}
vim_write "$in/circled.eucjp" "$out/vim.got" ++enc=euc-jp-wuk euc-jp-wuk
same "$in/circled.eucjp" "$out/vim.got" "vim :set fenc=euc-jp-wuk writing what it read"
vim_write "$in/back.utf8" "$out/vim.want" ++enc=utf-8 euc-jp-ms
vim_write "$in/back.utf8" "$out/vim.got" ++enc=utf-8 euc-jp-wuk
same "$out/vim.want" "$out/vim.got" "vim :set fenc=euc-jp-wuk writing UTF-8 text, as euc-jp-ms"

# git storing a commit message in the charset: a mail in UTF-8 applied
# with i18n.commitEncoding, and a log written in it.
git init -q "$scratch/mail"
printf 'x\n' > "$scratch/mail/f"
git -C "$scratch/mail" add f
git -C "$scratch/mail" commit -q -F "$in/back.utf8"
git -C "$scratch/mail" format-patch -q -1 -o "$scratch/patches"
for charset in EUC-JP-MS EUC-JP-WUK; do
    git init -q "$scratch/am.$charset"
    git -C "$scratch/am.$charset" -c i18n.commitEncoding=$charset am -q "$scratch"/patches/*.patch ||
        fail "git am with i18n.commitEncoding=$charset"
    git -C "$scratch/am.$charset" cat-file commit HEAD | sed '1,/^$/d' > "$out/am.$charset"
    git -C "$scratch/mail" log -1 --encoding=$charset --format=%B > "$out/log.$charset"
done
same "$out/am.EUC-JP-MS" "$out/am.EUC-JP-WUK" "git am storing the message in EUC-JP-WUK, as EUC-JP-MS"
same "$out/log.EUC-JP-MS" "$out/log.EUC-JP-WUK" "git log --encoding=EUC-JP-WUK, as EUC-JP-MS"

[ "$failures" -eq 0 ] || { echo "$failures failures"; exit 1; }
