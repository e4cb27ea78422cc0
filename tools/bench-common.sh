# Sourced by the whole-process benchmarks: installs what they run (uconv is
# in icu-devtools, /usr/bin/time in time, the text in edict), builds the
# product (the i386 icvconv, which finds its module itself) and makes a
# temporary directory removed at exit. Sets edict, icvconv and tmp.
bench_setup() {
  tools/install-deps.sh edict icu-devtools time >&2
  edict=/usr/share/edict/edict
  if [ ! -f build/i386/build.ninja ]; then cmake --preset i386 >&2; fi
  cmake --build --preset i386 --target icvconv wuk_module >&2
  icvconv="$root/build/i386/cli/icvconv"
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
}
