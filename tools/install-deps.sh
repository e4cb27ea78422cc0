#!/bin/sh
# Installs the Debian packages the build and the tests need, or the ones
# named as arguments. As root it installs what is missing; otherwise it
# names the packages and fails.
set -eu

packages="g++-multilib cmake ninja-build googletest binutils python3 edict libicu-dev
clang libclang-rt-14-dev qemu-user valgrind pkgconf parallel lintian dpkg-dev file
git libtext-iconv-perl php-cli vim"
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
echo "installing:$missing"
apt-get update -qq
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing
