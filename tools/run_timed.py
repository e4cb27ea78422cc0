#!/usr/bin/env python3
"""Runs one command with its output on /dev/null and prints its wall time
(ns), CPU time (user + system, s) and peak memory (KiB) as one line.

The clock is read just before the start and just after the child is
reaped, and the CPU time comes from the child's own accounting (wait4), so
that a process of a few milliseconds is timed without a clock command's
start-up added to it. The peak is GNU time's (%M): the accounting of a
child forked from this interpreter would count the interpreter's memory.
"""
import os
import subprocess
import sys
import tempfile
import time

if len(sys.argv) < 2:
    sys.exit("usage: run_timed.py COMMAND [ARG]...")
with tempfile.NamedTemporaryFile("r") as peak:
    start = time.perf_counter_ns()
    child = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", peak.name] + sys.argv[1:],
                             stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    end = time.perf_counter_ns()
    child.returncode = os.waitstatus_to_exitcode(status)
    kib = peak.read().split()[-1] if child.returncode == 0 else "0"
print(end - start, usage.ru_utime + usage.ru_stime, kib)
sys.exit(child.returncode)
