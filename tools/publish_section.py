#!/usr/bin/env python3
"""Publishes a benchmark script's generated section: with --quick to
build/SCRIPT-quick.md, else into bench/RESULTS.md between the script's
marker lines (replacing what was there, or appended with the markers).
Prints the section and where it went.

    publish_section.py LABEL SCRIPT SECTION_FILE QUICK(0|1)
"""
import os
import sys

label, script, section_path, quick = sys.argv[1:]
section = open(section_path).read()
if quick == "1":
    os.makedirs("build", exist_ok=True)
    report = "build/%s-quick.md" % os.path.splitext(script)[0]
    open(report, "w").write(section)
else:
    report = "bench/RESULTS.md"
    begin = "<!-- %s: begin (tools/%s writes this section) -->" % (label, script)
    end = "<!-- %s: end -->" % label
    text = open(report).read() if os.path.exists(report) else ""
    block = begin + "\n" + section + end + "\n"
    if begin in text and end in text:
        head, rest = text.split(begin, 1)
        text = head + block + rest.split(end, 1)[1].lstrip("\n")
    else:
        text = text.rstrip("\n") + "\n\n" + block
    open(report, "w").write(text)
sys.stdout.write(section)
sys.stderr.write("%s: report written to %s\n" % (script, report))
