#!/usr/bin/env python3
"""Runs the tests labelled cpu_paths of a build again under qemu's user-mode
emulator of the build's word size (qemu-i386 for the i386 build, qemu-x86_64
for the native one), once per emulated CPU model, so that the kernel, the
text decoder and the gconv adapter's UTF-8 encoder chosen when the objects
and the program are loaded are the fallbacks, each held to the same
expectations as on this machine:

  i386    core2duo   SSE2, SSSE3, no AVX2   kernel sse2, decoder scalar, UTF-8 ssse3, run ssse3
          coreduo    SSE2, SSE3, no SSSE3   kernel sse2, decoder scalar, UTF-8 fast, run sse2
          pentium3   no SSE2                kernel scalar, decoder scalar, UTF-8 fast, run scalar
  x86_64  qemu64     SSE2, SSE3, no SSSE3   kernel sse2, decoder scalar, UTF-8 fast, run sse2

WUK_EXPECT_KERNEL, WUK_EXPECT_TEXT_DECODER, WUK_EXPECT_UTF8_ENCODER and
WUK_EXPECT_RUN_KERNEL (the fast run of the modules from UTF-16LE) tell the
tests of the resolvers which choice the model must get. Each test runs
as its own process, several at a time.

Usage: tools/cpu_paths.py BUILD_DIR [--jobs N] [--models coreduo,pentium3]
Exits non-zero when a test fails, times out, or none is found.
"""
import argparse
import concurrent.futures
import json
import os
import subprocess
import sys

# Per word size: the emulator and its models, each with the choices it must get.
ARCHES = {
    "i386": ("qemu-i386", {
        "core2duo": {"WUK_EXPECT_KERNEL": "sse2", "WUK_EXPECT_TEXT_DECODER": "scalar",
                     "WUK_EXPECT_UTF8_ENCODER": "ssse3", "WUK_EXPECT_RUN_KERNEL": "ssse3"},
        "coreduo": {"WUK_EXPECT_KERNEL": "sse2", "WUK_EXPECT_TEXT_DECODER": "scalar",
                    "WUK_EXPECT_UTF8_ENCODER": "fast", "WUK_EXPECT_RUN_KERNEL": "sse2"},
        "pentium3": {"WUK_EXPECT_KERNEL": "scalar", "WUK_EXPECT_TEXT_DECODER": "scalar",
                     "WUK_EXPECT_UTF8_ENCODER": "fast", "WUK_EXPECT_RUN_KERNEL": "scalar"},
    }),
    "x86_64": ("qemu-x86_64", {
        "qemu64": {"WUK_EXPECT_KERNEL": "sse2", "WUK_EXPECT_TEXT_DECODER": "scalar",
                   "WUK_EXPECT_UTF8_ENCODER": "fast", "WUK_EXPECT_RUN_KERNEL": "sse2"},
    }),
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


def word_size(program):
    """i386 or x86_64, from the ELF class of a test's program."""
    with open(program, "rb") as f:
        header = f.read(5)
    if header[:4] != b"\x7fELF":
        sys.exit(f"cpu_paths: {program} is no ELF program")
    return {1: "i386", 2: "x86_64"}[header[4]]


def run(emulator, model, expected, test):
    name, command, test_env, cwd = test
    env = dict(os.environ, **test_env, **expected)
    try:
        done = subprocess.run([emulator, "-cpu", model] + command, cwd=cwd, env=env,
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
    parser.add_argument("--models", help="comma-separated; default: every model of the build's word size")
    args = parser.parse_args()
    tests = labelled_tests(args.build_dir)
    if not tests:
        sys.exit("cpu_paths: no test is labelled cpu_paths in " + args.build_dir)
    arches = {word_size(command[0]) for _, command, _, _ in tests}
    if len(arches) != 1:
        sys.exit(f"cpu_paths: programs of several word sizes in {args.build_dir}: {sorted(arches)}")
    emulator, arch_models = ARCHES[arches.pop()]
    models = args.models.split(",") if args.models else list(arch_models)
    unknown = [m for m in models if m not in arch_models]
    if unknown:
        sys.exit(f"cpu_paths: no expectations for {unknown} under {emulator}; known: {list(arch_models)}")

    counts = {m: {"passed": 0, "skipped": 0, "failed": 0} for m in models}
    failures = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        jobs = [(m, arch_models[m], t) for m in models for t in tests]
        for model, name, outcome, output in pool.map(lambda job: run(emulator, *job), jobs):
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
