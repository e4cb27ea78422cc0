#!/usr/bin/env python3
"""Runs a build's tests under valgrind memcheck, the GoogleTest ones ten or so
to a process: each of CTest's tests is a process of its own, and
under memcheck the start of each (the C++ runtime and the C library's
symbols read again) costs more than most tests, so the tests of one program
run in shards of at most --shard tests, with the same environment and
directory CTest gives them; any other test runs alone, under memcheck too.

Left out: tests whose program is not one of the build's (shell and cmake
scripts and the like), the programs that interpose malloc (alloc_*), whose
allocator valgrind cannot replace, and the exhaustive sweeps (SWEEPS below),
minutes under memcheck for nothing the edge, random and differential tests
do not already run there; they run under AddressSanitizer in the asan and
i386-asan builds; and the two tests that measure the process itself
(MEASURES_THE_PROCESS below), which valgrind changes. Children are traced, so the command-line converter the
CLI tests start is checked too; a distinct exit code keeps a memcheck error
from passing for an expected failure status.

The shards are tools/test_shards.py's.

Usage: tools/memcheck.py BUILD_DIR [--jobs N] [--shard N] [-R REGEX]
Exits non-zero when a shard fails, times out, or no test is found; the
failing shards' logs, and memcheck's reports a process each,
are in BUILD_DIR/Testing/memcheck/.
"""
import argparse
import glob
import os
import re
import shutil
import sys

import test_shards

# Sweeps over every value, unit, position, room or name: the kernels' decoder
# over every examined value and at every position of an odd value, the UTF-8
# encoders over every unit in every place, the gconv adapter at every caller's
# room, every charset name and spelling through icvconv and iconv(3), and
# the way back's fast run over every BMP value at every position.
SWEEPS = re.compile(r"(^|/)KernelDecoder\.|(^|/)KernelEdges\.OddValueAtEveryPosition/"
                    r"|(^|/)Utf8(Encode|Variant)\.EveryUnitInEveryPlace(/|$)"
                    r"|^GconvRooms\.(EveryCallerAtEveryRoomGivesTheOneCallOutput|TextFormsSpellTheTextBytesAtEveryRoom)$"
                    r"|^GconvNames\.EveryNameAgainstGlibcsCharsets$|^EncodingNames\.EveryListedNameWorksInEverySpelling$"
                    r"|(^|/)FastRun\.EveryBmpValueAtEveryPosition")
# Tests that measure the process itself, which valgrind changes: an
# address-space limit (valgrind reserves its own address space first) and
# the count of mappings kept flat (valgrind maps and unmaps its own). They
# skip themselves under the sanitizers for the same reason.
MEASURES_THE_PROCESS = re.compile(r"^Parallel\.FewerWorkersWhereMemoryIsShort$"
                                  r"|^GconvChurn\.HundredThousandDescriptorsFromThreadsLeakNothing$")
VALGRIND_OPTIONS = ["-q", "--error-exitcode=86", "--leak-check=full", "--errors-for-leak-kinds=definite",
                    "--show-leak-kinds=definite", "--trace-children=yes",
                    "--trace-children-skip=/bin/*,/usr/bin/*,/usr/local/bin/*"]


def selected_tests(build_dir, wanted):
    build = os.path.realpath(build_dir) + "/"
    for name, command, env, cwd, props in test_shards.listed_tests(build_dir):
        program = os.path.realpath(command[0])
        if (props.get("DISABLED") or not program.startswith(build)
                or os.path.basename(program).startswith("alloc_") or SWEEPS.search(name)
                or MEASURES_THE_PROCESS.search(name)
                or (wanted and not re.search(wanted, name))):
            continue
        yield name, command, env, cwd


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build_dir")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    parser.add_argument("--shard", type=int, default=10, help="GoogleTest tests a process at most")
    parser.add_argument("-R", "--regex", help="only the tests whose names this matches")
    args = parser.parse_args()
    valgrind = shutil.which("valgrind") or sys.exit("memcheck: valgrind is not installed")
    tests = list(selected_tests(args.build_dir, args.regex))
    if not tests:
        sys.exit("memcheck: no test to run in " + args.build_dir)
    gtests = [t for t in tests if test_shards.is_gtest(t[1])]
    runs = test_shards.shards(gtests, args.shard, test_shards.plain_costs(args.build_dir))
    runs += [(name, command, env, cwd, 0.0) for name, command, env, cwd in tests if not test_shards.is_gtest(command)]
    # Memcheck's reports go to files of their own, a process each, so that
    # the tests see their programs' own standard error.
    start = lambda command, log: [valgrind, f"--log-file={log[:-4]}.memcheck.%p", *VALGRIND_OPTIONS, *command]
    failures = test_shards.run_all(runs, args.jobs, test_shards.fresh_log_dir(args.build_dir, "memcheck"), start)
    test_shards.print_failures(failures)
    for _, _, log in failures:
        for report in sorted(glob.glob(log[:-4] + ".memcheck.*")):
            with open(report, errors="replace") as f:
                text = f.read()
            if text.strip():
                print(f"--- {report}\n{text[-4000:]}")
    print(f"memcheck: {len(tests)} tests in {len(runs)} processes, {len(failures)} failed")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
