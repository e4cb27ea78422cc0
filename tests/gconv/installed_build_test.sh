#!/bin/sh
# A build's runtime files (the adapter and the module, as the runtime
# package installs them) laid over private copies of glibc's gconv
# directories (installed_gconv.sh), and a test program run there without
# GCONV_PATH, so that glibc finds the charsets through its rebuilt cache as
# on a machine with the package installed. WUK_GCONV_INSTALLED tells the
# gconv tests not to name the build's directory themselves.
# Usage: installed_build_test.sh BUILD_DIR SCRATCH PROGRAM [ARG]...
set -eu
build=$1 scratch=$2
shift 2
rm -rf "$scratch"
mkdir -p "$scratch"
DESTDIR=$scratch/tree cmake --install "$build" --prefix /usr --component runtime > "$scratch/install.log" ||
    { cat "$scratch/install.log"; exit 1; }
status=0
WUK_GCONV_INSTALLED=1 sh "$(dirname "$0")/installed_gconv.sh" "$scratch/tree" "$scratch/gconv" "$@" || status=$?
[ "$status" -ne 0 ] || rm -rf "$scratch"
exit "$status"
