#!/usr/bin/env python3
"""Runs a build's GoogleTest tests a shard of each program to a process,
and its other tests through CTest. CTest runs each GoogleTest test as a
process of its own; under a sanitizer or valgrind the start of a test
program can cost more than most of its tests, so the tests of one program,
directory and environment run together, at most --shard of them, fewer when
they are slow (a second of their plain run's time, from CTest's record of
the build's last runs), the slowest first so that none is left to run alone
at the end. Each shard's output is in BUILD_DIR/Testing/shards/.

Usage: tools/test_shards.py BUILD_DIR -L LABEL_REGEX [--jobs N] [--shard N]
  runs the tests with a label that LABEL_REGEX matches (as ctest -L does);
  exits non-zero when a test fails, or when none is found.
tools/memcheck.py runs shards under valgrind with the same pieces.
"""
import argparse
import concurrent.futures
import json
import os
import re
import subprocess
import sys

TIMEOUT_SECONDS = 1500


def listed_tests(build_dir):
    """(name, command, environment, directory, properties) of each test."""
    listing = subprocess.run(["ctest", "--test-dir", build_dir, "--show-only=json-v1"],
                             check=True, capture_output=True, text=True).stdout
    for t in json.loads(listing)["tests"]:
        props = {p["name"]: p["value"] for p in t.get("properties", [])}
        env = dict(item.split("=", 1) for item in props.get("ENVIRONMENT", []))
        yield t["name"], t.get("command") or [""], env, props.get("WORKING_DIRECTORY", build_dir), props


def is_gtest(command):
    """A test of a GoogleTest program as its discovery registers it: the
    program, the test's filter, then the program's own arguments (a script
    handed a filter for the program it starts is no such test)."""
    return (len(command) > 1 and command[1].startswith("--gtest_filter=")
            and not any(a.startswith("--gtest_filter=") for a in command[2:]))


def plain_costs(build_dir):
    """Each test's seconds in the build's last runs, from CTest's own record
    of them (none before the first run)."""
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
    """(label, command, env, cwd, cost) runs of GoogleTest tests given as
    (name, command, env, cwd): those of one program, directory and
    environment together, slowest first."""
    groups = {}
    for name, command, env, cwd in tests:
        key = (command[0], tuple(command[2:]), tuple(sorted(env.items())), cwd)
        groups.setdefault(key, []).append((command[1].split("=", 1)[1], costs.get(name, 0.0)))
    runs = []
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


def log_path(log_dir, label):
    return os.path.join(log_dir, re.sub(r"[^A-Za-z0-9_.-]+", "_", label) + ".log")


def run_all(runs, jobs, log_dir, start):
    """Runs each (label, command, env, cwd, cost) through start(command, log)
    -> argv, jobs at a time, printing each outcome as it comes; returns the
    failures as (label, outcome, log)."""
    def run(job):
        label, command, env, cwd, _ = job
        log = log_path(log_dir, label)
        with open(log, "w") as out:
            try:
                done = subprocess.run(start(command, log), cwd=cwd, env=dict(os.environ, **env),
                                      stdout=out, stderr=subprocess.STDOUT, timeout=TIMEOUT_SECONDS)
            except subprocess.TimeoutExpired:
                return label, "timed out", log
        return label, "passed" if done.returncode == 0 else f"exit {done.returncode}", log

    failures = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for done in concurrent.futures.as_completed([pool.submit(run, job) for job in runs]):
            label, outcome, log = done.result()
            print(f"{label:40} {outcome}", flush=True)
            if outcome != "passed":
                failures.append((label, outcome, log))
    return failures


def print_failures(failures):
    for label, outcome, log in failures:
        print(f"--- {label}: {outcome} ({log})")
        with open(log, errors="replace") as f:
            print("".join(f.readlines()[-40:]))


def fresh_log_dir(build_dir, name):
    log_dir = os.path.join(os.path.abspath(build_dir), "Testing", name)
    subprocess.run(["rm", "-rf", log_dir], check=True)
    os.makedirs(log_dir)
    return log_dir


def exact_names(names):
    special = set("^$.[]*+?()|\\")
    return "^(" + "|".join("".join("\\" + c if c in special else c for c in n) for n in names) + ")$"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build_dir")
    parser.add_argument("-L", "--label", required=True, help="regular expression of the labels to run")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    parser.add_argument("--shard", type=int, default=10, help="GoogleTest tests a process at most")
    args = parser.parse_args()
    chosen = [t for t in listed_tests(args.build_dir)
              if not t[4].get("DISABLED") and any(re.search(args.label, l) for l in t[4].get("LABELS", []))]
    if not chosen:
        sys.exit(f"test_shards: no test labelled {args.label} in {args.build_dir}")
    gtests = [t[:4] for t in chosen if is_gtest(t[1])]
    others = [t[0] for t in chosen if not is_gtest(t[1])]
    runs = shards(gtests, args.shard, plain_costs(args.build_dir))
    failures = run_all(runs, args.jobs, fresh_log_dir(args.build_dir, "shards"), lambda command, log: command)
    print_failures(failures)
    print(f"test_shards: {len(gtests)} GoogleTest tests in {len(runs)} processes, {len(failures)} failed")
    # The rest as CTest runs them: their properties (serial runs, skip codes,
    # time limits) are CTest's to honour.
    status = 0
    if others:
        status = subprocess.run(["ctest", "--test-dir", args.build_dir, "-j", str(args.jobs), "--output-on-failure",
                                 "-R", exact_names(others)]).returncode
    sys.exit(1 if failures or status else 0)


if __name__ == "__main__":
    main()
