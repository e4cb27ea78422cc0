#!/usr/bin/env python3
"""Puts a generated section into a report between its marker lines,
replacing what was there, or appends it with the markers.

    replace_section.py REPORT SECTION_FILE BEGIN_MARKER END_MARKER
"""
import sys

path, section_path, begin, end = sys.argv[1:]
text = open(path).read()
section = begin + "\n" + open(section_path).read() + end + "\n"
if begin in text and end in text:
    head, rest = text.split(begin, 1)
    text = head + section + rest.split(end, 1)[1].lstrip("\n")
else:
    text = text.rstrip("\n") + "\n\n" + section
open(path, "w").write(text)
