#!/bin/sh
# The packages of both word sizes installed for real, with apt, on a
# throwaway Debian machine or chroot (as root; never on a machine whose
# glibc matters: it reinstalls libc6):
# 1. the runtime and development packages of amd64 and i386, the amd64
#    tool and the Python codecs install side by side; iconv(1) lists the 8
#    charsets and converts, the 64-bit and the 32-bit C library through
#    their own adapter, icvconv and Python through the module;
# 2. libc6 of both architectures reinstalled, which unpacks glibc's own
#    caches again: the trigger registers the charsets again;
# 3. the i386 tool replaces the amd64 one (there is one /usr/bin/icvconv);
# 4. everything purged: glibc's gconv directories and caches are as they
#    were before, and nothing of the Python codecs is left, their
#    byte-compiled files included.
# Usage: apt_install_test.sh DEB_DIR SAMPLE EXPECTED_UTF16LE CLIENT32
#   DEB_DIR   the seven packages (amd64 and i386 cpack output; the Python
#             codecs' package is amd64's only)
#   CLIENT32  the i386 build's iconv(3) client: CLIENT FROM TO INPUT OUTPUT
# The i386 architecture must be enabled (dpkg --add-architecture i386) and
# apt's lists current.
set -eu
debs=$(cd "$1" && pwd) sample=$2 expected=$3 client32=$4
version=1.0.0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*"; exit 1; }
step() { echo "=== $*"; }
apt() { DEBIAN_FRONTEND=noninteractive apt-get -y -q "$@" > "$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get $*"; }; }
# The state of glibc's gconv directories: every path, and the caches' bytes.
state() {
    for dir in /usr/lib/x86_64-linux-gnu/gconv /usr/lib/i386-linux-gnu/gconv; do
        find "$dir" | sort
        sha256sum "$dir/gconv-modules.cache"
    done
}
python_dir=/usr/lib/python3/dist-packages
names() { iconv -l | tr ', ' '\n\n' | grep -c 'WUK\|WCHAR_T-EUCJP' || true; }
check_installed() {
    [ "$(names)" -eq 8 ] || fail "$1: iconv -l names $(names) of the 8 charsets"
    iconv -f EUC-JP-WUK -t UTF-16LE "$sample" > "$work/got64" || fail "$1: iconv(1) does not convert"
    cmp "$expected" "$work/got64" || fail "$1: iconv(1) converts differently"
    "$client32" EUC-JP-WUK UTF-16LE "$sample" "$work/got32" || fail "$1: the 32-bit C library does not convert"
    cmp "$expected" "$work/got32" || fail "$1: the 32-bit C library converts differently"
    icvconv -o "$work/icvconv" "$sample" || fail "$1: icvconv does not convert"
    cmp "$expected" "$work/icvconv" || fail "$1: icvconv converts differently"
    python3 -c 'import sys; sys.stdout.buffer.write(open(sys.argv[1], "rb").read().decode("euc-jp-wuk").encode("utf-16-le"))' \
        "$sample" > "$work/python" || fail "$1: the Python codecs do not convert without an import"
    cmp "$expected" "$work/python" || fail "$1: the Python codecs convert differently"
    echo "$1: iconv -l names the 8 charsets; 64-bit and 32-bit iconv(3), icvconv and the Python codecs convert"
}

step "packages of both architectures side by side"
apt install libc6:i386
# A run that stopped half-way left its packages behind.
left=$(dpkg-query -W -f '${Package}:${Architecture} ${db:Status-Abbrev}\n' 'wuk-iconv-*' 'libwuk-iconv-*' 'python3-wuk-iconv' 2>/dev/null |
    awk '$2 != "un" { print $1 }')
[ -z "$left" ] || apt purge $left
state > "$work/before"
apt install "$debs/wuk-iconv-gconv_${version}_amd64.deb" "$debs/wuk-iconv-gconv_${version}_i386.deb" \
    "$debs/libwuk-iconv-dev_${version}_amd64.deb" "$debs/libwuk-iconv-dev_${version}_i386.deb" \
    "$debs/wuk-iconv-tools_${version}_amd64.deb" "$debs/python3-wuk-iconv_${version}_amd64.deb"
dpkg-query -W -f '${Package}:${Architecture} ${Version} ${db:Status-Abbrev}\n' 'wuk-iconv-*' 'libwuk-iconv-*' 'python3-wuk-iconv'
check_installed "installed"
ls "$python_dir"/wuk_iconv/__pycache__/decoding.*.pyc "$python_dir"/__pycache__/wuk_iconv_search.*.pyc > /dev/null ||
    fail "the Python codecs are not byte-compiled"

step "libc6 of both architectures reinstalled"
logged=$(wc -l < /var/log/dpkg.log)
apt install --reinstall libc6:amd64 libc6:i386
tail -n +"$((logged + 1))" /var/log/dpkg.log > "$work/dpkg.log"
for a in amd64 i386; do
    grep -q " upgrade libc6:$a " "$work/dpkg.log" || fail "libc6:$a was not unpacked again"
done
check_installed "after libc6 reinstalled"
for a in amd64 i386; do
    grep -q " trigproc wuk-iconv-gconv:$a " "$work/dpkg.log" || fail "dpkg ran no trigger of wuk-iconv-gconv:$a"
done

step "the i386 tool in place of the amd64 one"
apt install "$debs/wuk-iconv-tools_${version}_i386.deb"
[ "$(dpkg-query -W -f '${Architecture}' wuk-iconv-tools)" = i386 ] || fail "wuk-iconv-tools is not the i386 one"
od -An -tx1 -j4 -N1 /usr/bin/icvconv | grep -q 01 || fail "/usr/bin/icvconv is not 32-bit"
check_installed "with the i386 tool"

step "purged"
apt purge python3-wuk-iconv wuk-iconv-gconv:amd64 wuk-iconv-gconv:i386 libwuk-iconv-dev:amd64 libwuk-iconv-dev:i386 \
    wuk-iconv-tools:i386
state > "$work/after"
diff "$work/before" "$work/after" || fail "glibc's gconv directories differ from before the install"
[ "$(names)" -eq 0 ] || fail "iconv -l still names the charsets"
left=$(ls -d "$python_dir"/wuk_iconv* "$python_dir"/__pycache__/wuk_iconv* 2> /dev/null || true)
[ -z "$left" ] || fail "purged, the Python codecs leave $left"
echo "purged: glibc's gconv directories and caches as they were"
