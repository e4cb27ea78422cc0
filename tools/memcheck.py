#!/usr/bin/env python3
"""Runs a build's tests under valgrind memcheck, the GoogleTest ones ten or so
to a process: each of CTest's tests is a process of its own, and
under memcheck the start of each (the C++ runtime and the C library's
symbols read again) costs more than most tests, so the tests of one program
run in shards of at most --shard tests, with the same environment and
directory CTest gives them; any other test runs as CTest would run it.

Left out: tests whose program is not one of the build's (shell and cmake
scripts and the like), the programs that interpose malloc (alloc_*), whose
allocator valgrind cannot replace, and the exhaustive sweeps (SWEEPS below),
minutes under memcheck for nothing the edge, random and differential tests
do not already run there; they run under AddressSanitizer in the asan and
i386-asan builds. Children are traced, so the command-line converter the
CLI tests start is checked too; a distinct exit code keeps a memcheck error
from passing for an expected failure status.

Usage: tools/memcheck.py BUILD_DIR [--jobs N] [--shard N] [-R REGEX]
Exits non-zero when a shard fails, times out, or no test is found; the
failing shards' logs, and memcheck's reports a process each,
are in BUILD_DIR/Testing/memcheck/.
"""
import argparse
import concurrent.futures
import glob
import json
import os
import re
import shutil
import subprocess
import sys

# Sweeps over every value, unit, position, room or name: the kernels' decoder
# over every examined value and at every position of an odd value, the UTF-8
# encoders over every unit in every place, the gconv adapter at every caller's
# room, and every charset name and spelling through icvconv and iconv(3).
SWEEPS = re.compile(r"(^|/)KernelDecoder\.|(^|/)KernelEdges\.OddValueAtEveryPosition/"
                    r"|(^|/)Utf8(Encode|Variant)\.EveryUnitInEveryPlace(/|$)"
                    r"|^GconvRooms\.(EveryCallerAtEveryRoomGivesTheOneCallOutput|TextFormsSpellTheTextBytesAtEveryRoom)$"
                    r"|^GconvNames\.EveryNameAgainstGlibcsCharsets$|^EncodingNames\.EveryListedNameWorksInEverySpelling$")
VALGRIND_OPTIONS = ["--error-exitcode=86", "--leak-check=full", "--errors-for-leak-kinds=definite",
                    "--show-leak-kinds=definite", "--trace-children=yes",
                    "--trace-children-skip=/bin/*,/usr/bin/*,/usr/local/bin/*"]
TIMEOUT_SECONDS = 1500


def selected_tests(build_dir, wanted):
    listing = subprocess.run(["ctest", "--test-dir", build_dir, "--show-only=json-v1"],
                             check=True, capture_output=True, text=True).stdout
    build = os.path.realpath(build_dir) + "/"
    for t in json.loads(listing)["tests"]:
        command = t.get("command") or [""]
        program = os.path.realpath(command[0])
        props = {p["name"]: p["value"] for p in t.get("properties", [])}
        if (props.get("DISABLED") or not program.startswith(build)
                or os.path.basename(program).startswith("alloc_") or SWEEPS.search(t["name"])
                or (wanted and not re.search(wanted, t["name"]))):
            continue
        env = dict(item.split("=", 1) for item in props.get("ENVIRONMENT", []))
        yield t["name"], command, env, props.get("WORKING_DIRECTORY", build_dir)


def plain_costs(build_dir):
    """Each test's seconds in the build's last plain runs, from CTest's own
    record of them (none before the first run)."""
    costs = {}
    try:
        with open(os.path.join(build_dir, "Testing", "Temporary", "CTestCostData.txt")) as f:
            for line in f:
                if line.startswith("---"):
                    break
                name, _, cost = line.rstrip("\n").rsplit(" ", 2)
                costs[name] = float(cost)
    except (OSError, ValueError):
        pass
    return costs


def shards(tests, size, costs):
    """(label, command, env, cwd, cost) runs: the GoogleTest tests of one
    program, directory and environment together, at most size of them, or
    fewer when they are slow (a second of their plain run's time), so that
    the slow ones do not end up together; the slowest runs first, so that
    none is left to run alone at the end."""
    groups = {}
    runs = []
    for name, command, env, cwd in tests:
        cost = costs.get(name, 0.0)
        filters = [a for a in command[1:] if a.startswith("--gtest_filter=")]
        rest = [a for a in command[1:] if not a.startswith("--gtest_filter=")]
        if len(filters) != 1:
            runs.append((name, command, env, cwd, cost))
            continue
        key = (command[0], tuple(rest), tuple(sorted(env.items())), cwd)
        groups.setdefault(key, []).append((filters[0].split("=", 1)[1], cost))
    for (program, rest, env, cwd), members in groups.items():
        part, part_cost, first = [], 0.0, 1
        for i, (test_filter, cost) in enumerate(members, 1):
            part.append(test_filter)
            part_cost += cost
            if len(part) == size or part_cost >= 1.0 or i == len(members):
                label = f"{os.path.basename(program)}[{first}-{i}]"
                runs.append((label, [program, "--gtest_filter=" + ":".join(part), *rest], dict(env), cwd, part_cost))
                part, part_cost, first = [], 0.0, i + 1
    runs.sort(key=lambda job: -job[4])
    return runs


def run(valgrind, log_dir, job):
    label, command, env, cwd, _ = job
    log = os.path.join(log_dir, re.sub(r"[^A-Za-z0-9_.-]+", "_", label) + ".log")
    # Memcheck's reports go to files of their own, a process each, so that
    # the tests see their programs' own standard error.
    reports = f"--log-file={log[:-4]}.memcheck.%p"
    with open(log, "w") as out:
        try:
            done = subprocess.run([valgrind, "-q", reports, *VALGRIND_OPTIONS, *command], cwd=cwd,
                                  env=dict(os.environ, **env),
                                  stdout=out, stderr=subprocess.STDOUT, timeout=TIMEOUT_SECONDS)
        except subprocess.TimeoutExpired:
            return label, "timed out", log
    return label, "passed" if done.returncode == 0 else f"exit {done.returncode}", log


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
    jobs = shards(tests, args.shard, plain_costs(args.build_dir))
    log_dir = os.path.join(os.path.abspath(args.build_dir), "Testing", "memcheck")
    shutil.rmtree(log_dir, ignore_errors=True)
    os.makedirs(log_dir)
    failures = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        running = [pool.submit(run, valgrind, log_dir, job) for job in jobs]
        for done in concurrent.futures.as_completed(running):
            label, outcome, log = done.result()
            print(f"{label:40} {outcome}", flush=True)
            if outcome != "passed":
                failures.append((label, outcome, log))
    for label, outcome, log in failures:
        print(f"--- {label}: {outcome} ({log})")
        with open(log, errors="replace") as f:
            print("".join(f.readlines()[-40:]))
        for report in sorted(glob.glob(log[:-4] + ".memcheck.*")):
            with open(report, errors="replace") as f:
                text = f.read()
            if text.strip():
                print(f"--- {report}\n{text[-4000:]}")
    print(f"memcheck: {len(tests)} tests in {len(jobs)} processes, {len(failures)} failed")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
