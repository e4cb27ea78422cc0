#!/usr/bin/env python3
"""Runs the tests labelled cpu_paths of an i386 build again under qemu-i386,
once per emulated CPU model, so that the kernel and the text decoder chosen
when the module and the program are loaded are the fallbacks, each held to
the same expectations as on this machine:

  core2duo   SSE2, no AVX2   kernel sse2, decoder scalar
  pentium3   no SSE2         kernel scalar, decoder scalar

WUK_EXPECT_KERNEL and WUK_EXPECT_TEXT_DECODER tell the tests of the
resolvers which choice the model must get. Each test runs as its own
process, several at a time.

Usage: tools/cpu_paths.py BUILD_DIR [--jobs N] [--models core2duo,pentium3]
Exits non-zero when a test fails, times out, or none is found.
"""
import argparse
import concurrent.futures
import json
import os
import subprocess
import sys

MODELS = {
    "core2duo": {"WUK_EXPECT_KERNEL": "sse2", "WUK_EXPECT_TEXT_DECODER": "scalar"},
    "pentium3": {"WUK_EXPECT_KERNEL": "scalar", "WUK_EXPECT_TEXT_DECODER": "scalar"},
}
TIMEOUT_SECONDS = 600


def labelled_tests(build_dir):
    listing = subprocess.run(
        ["ctest", "--test-dir", build_dir, "-L", "cpu_paths", "--show-only=json-v1"],
        check=True, capture_output=True, text=True).stdout
    tests = []
    for t in json.loads(listing)["tests"]:
        props = {p["name"]: p["value"] for p in t.get("properties", [])}
        env = dict(item.split("=", 1) for item in props.get("ENVIRONMENT", []))
        tests.append((t["name"], t["command"], env, props.get("WORKING_DIRECTORY", build_dir)))
    return tests


def run(model, test):
    name, command, test_env, cwd = test
    env = dict(os.environ, **test_env, **MODELS[model])
    try:
        done = subprocess.run(["qemu-i386", "-cpu", model] + command, cwd=cwd, env=env,
                              capture_output=True, text=True, errors="replace", timeout=TIMEOUT_SECONDS)
    except subprocess.TimeoutExpired:
        return model, name, "timed out", ""
    if done.returncode != 0:
        return model, name, f"exit {done.returncode}", done.stdout + done.stderr
    return model, name, "skipped" if "[  SKIPPED ]" in done.stdout else "passed", ""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build_dir")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    parser.add_argument("--models", default=",".join(MODELS))
    args = parser.parse_args()
    models = args.models.split(",")
    tests = labelled_tests(args.build_dir)
    if not tests:
        sys.exit("cpu_paths: no test is labelled cpu_paths in " + args.build_dir)

    counts = {m: {"passed": 0, "skipped": 0, "failed": 0} for m in models}
    failures = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        for model, name, outcome, output in pool.map(lambda job: run(*job), [(m, t) for m in models for t in tests]):
            if outcome in ("passed", "skipped"):
                counts[model][outcome] += 1
            else:
                counts[model]["failed"] += 1
                failures.append((model, name, outcome, output))
    for model, name, outcome, output in failures:
        print(f"--- {model}: {name}: {outcome}")
        print("\n".join(output.splitlines()[-40:]))
    for model in models:
        c = counts[model]
        print(f"{model:10} {c['passed']:4} passed, {c['skipped']:3} skipped (not this CPU's), {c['failed']} failed")
    passed = sum(c["passed"] + c["skipped"] for c in counts.values())
    print(f"cpu_paths: {passed} passed, {len(failures)} failed")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
