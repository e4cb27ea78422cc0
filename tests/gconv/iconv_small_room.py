#!/usr/bin/env python3
"""A caller of iconv(3) through ctypes that keeps one small output buffer
and calls again after each E2BIG, as many programs do, held to one call
with ample room: for every room from the least that holds each character
of the output whole up to MAX_ROOM (16), the same bytes and the same end
(success, or the same error at the same input byte), the end flushed with
iconv(cd, NULL, NULL, ...) through the same buffer. The counts of
irreversible conversions are not compared: a call that ends in E2BIG does
not return its count.

A call that ends in E2BIG having taken no input and written nothing would
be repeated forever by such a caller; that is reported as stuck.

Usage: iconv_small_room.py FROM TO INPUT [MAX_ROOM]
Exit status 0 when every room matches, 1 otherwise, 2 on a usage error or
when iconv_open fails.

       iconv_small_room.py --refused FROM TO
Exit status 0 when iconv_open refuses the pair with EINVAL, as for a
conversion it does not offer; 1 otherwise.
"""
import codecs
import ctypes
import errno
import os
import sys

libc = ctypes.CDLL("libc.so.6", use_errno=True)
libc.iconv_open.restype = ctypes.c_void_p
libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
libc.iconv.restype = ctypes.c_size_t
libc.iconv.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p]
libc.iconv_close.argtypes = [ctypes.c_void_p]

FAILED = ctypes.c_size_t(-1).value
# Calls without progress before a room counts as stuck; a correct step
# makes progress on the first.
STUCK_AFTER = 100


def convert(cd, data, room):
    """Converts DATA through CD with an output buffer of ROOM bytes.
    Returns (output, end): END is "ok", an errno name with the input offset
    where the conversion stopped, or "stuck ...".
    """
    src = ctypes.create_string_buffer(data, len(data))
    dst = ctypes.create_string_buffer(room)
    in_ptr = ctypes.c_void_p(ctypes.addressof(src))
    in_left = ctypes.c_size_t(len(data))
    out = bytearray()
    flushing = False
    idle = 0
    while True:
        out_ptr = ctypes.c_void_p(ctypes.addressof(dst))
        out_left = ctypes.c_size_t(room)
        before = in_left.value
        if flushing:
            n = libc.iconv(cd, None, None, ctypes.byref(out_ptr), ctypes.byref(out_left))
        else:
            n = libc.iconv(cd, ctypes.byref(in_ptr), ctypes.byref(in_left),
                           ctypes.byref(out_ptr), ctypes.byref(out_left))
        error = ctypes.get_errno()
        written = room - out_left.value
        out += dst.raw[:written]
        offset = len(data) - in_left.value
        if n != FAILED:
            if flushing:
                return bytes(out), "ok"
            flushing = True
            continue
        if error != errno.E2BIG:
            return bytes(out), "%s at byte %d" % (errno.errorcode.get(error, error), offset)
        if written == 0 and in_left.value == before:
            idle += 1
            if idle == STUCK_AFTER:
                return bytes(out), "stuck: E2BIG without progress at byte %d" % offset
        else:
            idle = 0


def least_room(output, target):
    """The least room in which every character of OUTPUT fits whole: its
    longest character in TARGET, or, where Python cannot decode it (raw
    bytes restored among UTF-16 units), TARGET's code unit."""
    try:
        codec = codecs.lookup(target)
        text = output.decode(codec.name)
        return max((len(c.encode(codec.name)) for c in text), default=1)
    except (LookupError, UnicodeError):
        return 4 if "32" in target else 2 if "16" in target else 1


def show(data, limit=48):
    return data[:limit].hex(" ") + (" ..." if len(data) > limit else "")


def refused(source, target):
    cd = libc.iconv_open(target.encode(), source.encode())
    error = ctypes.get_errno()
    if cd not in (None, FAILED):
        libc.iconv_close(cd)
        print("FAIL iconv_open(%s, %s) succeeds" % (target, source))
        return 1
    if error != errno.EINVAL:
        print("FAIL iconv_open(%s, %s): %s, want EINVAL" % (target, source, os.strerror(error)))
        return 1
    print("ok iconv_open(%s, %s): EINVAL" % (target, source))
    return 0


def main(argv):
    if len(argv) == 4 and argv[1] == "--refused":
        return refused(argv[2], argv[3])
    if len(argv) not in (4, 5):
        print("usage: iconv_small_room.py FROM TO INPUT [MAX_ROOM] | --refused FROM TO", file=sys.stderr)
        return 2
    source, target, path = argv[1:4]
    max_room = int(argv[4]) if len(argv) == 5 else 16
    with open(path, "rb") as f:
        data = f.read()

    def fresh():
        cd = libc.iconv_open(target.encode(), source.encode())
        return None if cd in (None, FAILED) else cd

    cd = fresh()
    if cd is None:
        print("iconv_open(%s, %s): %s" % (target, source, os.strerror(ctypes.get_errno())), file=sys.stderr)
        return 2
    want = convert(cd, data, max(4 * len(data) + 64, 1 << 16))
    libc.iconv_close(cd)
    least = least_room(want[0], target)
    # Rooms in a row that end the same way are reported as one range.
    failed = []
    for room in range(least, max_room + 1):
        cd = fresh()
        got = convert(cd, data, room)
        libc.iconv_close(cd)
        if got == want:
            continue
        if failed and failed[-1][1] == room - 1 and failed[-1][2] == got:
            failed[-1][1] = room
        else:
            failed.append([room, room, got])
    case = "%s -> %s, %s" % (source, target, path)
    if not failed:
        print("ok %s, rooms %d..%d: %s, %d bytes" % (case, least, max_room, want[1], len(want[0])))
        return 0
    for first, last, (out, end) in failed:
        print("FAIL %s, rooms %d..%d: %s, %d bytes: %s" % (case, first, last, end, len(out), show(out)))
    print("  one call: %s, %d bytes: %s" % (want[1], len(want[0]), show(want[0])))
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
