#!/bin/sh
# Installs the Debian packages the build and the tests need, or the ones
# named as arguments. As root it installs what is missing; otherwise it
# names the packages and fails.
set -eu

# The i386 packages: the 32-bit C library Debian installs (libc6:i386, whose
# gconv directory the i386 package test lays the package over, and against
# which dpkg-shlibdeps computes the i386 package's dependencies), its C++
# runtime, and its debugging symbols for valgrind in the robustness run.
# The Python codecs: Debian's CPython headers, pytest and hypothesis for
# their tests, pip, venv, setuptools, wheel and build for the offline pip
# install and wheel tests, Dask's distributed for the start-up hook's test.
# The programs the installed gconv tests run: git, Text::Iconv, PHP, vim,
# xmllint, rsync and bsdtar.
packages="g++-multilib cmake ninja-build googletest binutils python3 edict libicu-dev
clang libclang-rt-14-dev lib32asan8 qemu-user valgrind pkgconf parallel lintian dpkg-dev file
git libtext-iconv-perl php-cli vim libxml2-utils rsync libarchive-tools
python3-dev python3-pytest python3-hypothesis python3-pip python3-venv python3-setuptools python3-wheel python3-build
python3-distributed
libc6:i386 libstdc++6:i386 libgcc-s1:i386 libc6-dbg:i386"
if [ $# -gt 0 ]; then packages="$*"; fi

missing=""
for p in $packages; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
    echo "missing Debian packages:$missing" >&2
    echo "install them with: sudo apt-get install$missing" >&2
    exit 1
fi
case "$missing" in
*:i386*) dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386 ;;
esac
echo "installing:$missing"
apt-get update -qq
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing
