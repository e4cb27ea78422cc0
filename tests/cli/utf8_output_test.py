#!/usr/bin/env python3
"""icvconv -t UTF-8 against icvconv piped through glibc's iconv(1).

For every option set but restoration, on random EUC-JP text and process
code with planted faults, on the samples in examples/ and on edict (whole,
and with faults planted), `icvconv -t UTF-8 OPTS F` writes what
`icvconv OPTS F | iconv -f UTF-16LE -t UTF-8` writes, byte for byte, with
the same exit status and the same messages (file and offset); under
--stats the counts are the same and the last line gives the UTF-8 bytes.
Restoration with -t UTF-8 is a usage error that says why.
    utf8_output_test.py ICVCONV SOURCE_DIR
"""
import os
import random
import struct
import subprocess
import sys
import tempfile

ICVCONV, SOURCE = sys.argv[1], sys.argv[2]
EDICT = "/usr/share/edict/edict"

TEXT_PIECES = [b"a", b"Hello, ", b"\xa4\xa2", b"\xc6\xfc\xcb\xdc", b"\x8e\xb6", b"\x8f\xb0\xa1", b"\xa9\xa1",
               b"\x8f\xa2\xc3", b"\xad\xa1", b"IL--41", b"NI--A9", b"IL--4", b"\x85", b"\xa0", b"\xff",
               b"\xa4\x41", b"\x8f\x21", b"\x8e\xe0", b"\n", b"\n", b"\x00"]
VALUES = [0x41, 0x30001222, 0x300014A1, 0x10000036, 0x40000080, 0x20003021, 0x80, 0x9F, 0x00, 0x0A, 0x0A,
          0x30001FFF]

TEXT_OPTIONS = [[], ["-c"], ["--illegal=discard"], ["--illegal=hex"], ["--illegal=replace"],
                ["--illegal=hex", "--replace-invalid"], ["--non-identical=hex"], ["--non-identical=discard"],
                ["--non-identical=skip", "-c"], ["-s"], ["--stats"], ["--stats", "--illegal=hex"],
                ["-j", "1"], ["-j", "4"], ["-j", "0", "--illegal=replace"], ["--string"],
                ["--string", "--keep-nul"], ["--string", "--replace-invalid", "--stats"],
                ["-f", "EUC-JP-WUK-HEX"], ["-f", "EUC-JP-WUK-REPLACE", "--stats"]]
WCHAR_OPTIONS = [o + ["--input=wchar"] for o in TEXT_OPTIONS if o[:1] != ["-f"]]

failures = 0


def fail(what):
    global failures
    failures += 1
    print("FAIL:", what)


def run(args, stdin=None):
    return subprocess.run([ICVCONV] + args, stdin=stdin, capture_output=True)


def via_iconv(args):
    """icvconv's UTF-16LE through iconv(1): the output, icvconv's status and messages."""
    direct = run(args)
    piped = subprocess.run(["iconv", "-f", "UTF-16LE", "-t", "UTF-8"], input=direct.stdout, capture_output=True)
    if piped.returncode != 0:
        fail(f"iconv(1) refuses the UTF-16LE of {args}")
    return piped.stdout, direct.returncode, direct.stderr


def compare(args, what):
    want, status, err = via_iconv(args)
    got = run(["-t", "UTF-8"] + args)
    if got.stdout != want:
        fail(f"{what} {args}: output differs ({len(got.stdout)} bytes against {len(want)})")
    if got.returncode != status:
        fail(f"{what} {args}: exit status {got.returncode} against {status}")
    err_lines, got_lines = err.decode().splitlines(), got.stderr.decode().splitlines()
    if "--stats" in args and err_lines and got_lines:
        # The last line of the counts names the form written.
        if got_lines[-1] != f"icvconv: UTF-8 bytes written: {len(got.stdout)}":
            fail(f"{what} {args}: last line {got_lines[-1]!r}")
        if not err_lines[-1].startswith("icvconv: UTF-16 units written: "):
            fail(f"{what} {args}: UTF-16LE run's last line {err_lines[-1]!r}")
        err_lines, got_lines = err_lines[:-1], got_lines[:-1]
    if got_lines != err_lines:
        fail(f"{what} {args}: messages differ:\n{got.stderr.decode()}against\n{err.decode()}")


def random_text(rng):
    return b"".join(rng.choice(TEXT_PIECES) for _ in range(rng.randrange(400))) + rng.choice(
        [b"", b"", b"\xa4", b"\x8f\xb0"])


def random_code(rng):
    code = b"".join(struct.pack("<I", rng.choice(VALUES)) for _ in range(rng.randrange(300)))
    return code + rng.choice([b"", b"", b"\x44"])


def main():
    rng = random.Random(24)
    with tempfile.TemporaryDirectory() as d:
        def put(name, data):
            path = os.path.join(d, name)
            with open(path, "wb") as f:
                f.write(data)
            return path

        for i in range(12):
            text, code = put(f"t{i}.eucjp", random_text(rng)), put(f"c{i}.wchar", random_code(rng))
            for o in TEXT_OPTIONS:
                compare(o + [text], "random text")
            for o in WCHAR_OPTIONS:
                compare(o + [code], "random process code")
        # Several inputs, one of them missing; and -o.
        compare([os.path.join(d, "t1.eucjp"), os.path.join(d, "missing"), os.path.join(d, "t2.eucjp")], "several")
        out = os.path.join(d, "out")
        want, _, _ = via_iconv([os.path.join(d, "t3.eucjp"), "--illegal=hex"])
        if run(["-t", "UTF-8", "-o", out, "--illegal=hex", os.path.join(d, "t3.eucjp")]).returncode != 0:
            fail("-o: status")
        elif open(out, "rb").read() != want:
            fail("-o: output differs")
        examples = os.path.join(SOURCE, "examples")
        for name in sorted(os.listdir(examples)):
            path = os.path.join(examples, name)
            if name.endswith(".eucjp"):
                for o in TEXT_OPTIONS[:8]:
                    compare(o + [path], "sample")
            elif name.endswith(".wchar"):
                for o in WCHAR_OPTIONS[:8]:
                    compare(o + [path], "sample")
        if os.path.exists(EDICT):
            data = open(EDICT, "rb").read()
            faulty = bytearray(data)
            for fault in [b"\xff", b"\xa9\xa1", b"IL--A4", b"\xa0", b"\x85"] * 6:
                at = data.find(b"\n", rng.randrange(len(data)))
                faulty[at:at] = fault
            faulty_path = put("faulty.eucjp", bytes(faulty))
            for o in [[], ["-j", "1"], ["-j", "0"], ["--stats", "-j", "3"], ["-c"], ["--illegal=hex", "--stats"],
                      ["--illegal=replace", "-j", "1"], ["--non-identical=hex", "-j", "0"]]:
                compare(o + [EDICT], "edict")
                compare(o + [faulty_path], "faulty edict")
        else:
            print(f"{EDICT} is absent (Debian package edict): skipped")
        # Restoration cannot stand in UTF-8.
        for o in [["--restore=illegal"], ["--restore=illegal,non-identical"], ["-f", "EUC-JP-WUK-RESTORE"],
                  ["-f", "WCHAR_T-EUCJP-RESTORE"]]:
            r = run(["-t", "UTF-8"] + o + [os.path.join(d, "t1.eucjp")])
            if r.returncode != 2 or b"which UTF-8 output cannot hold" not in r.stderr or r.stdout:
                fail(f"{o} with -t UTF-8: status {r.returncode}, {r.stderr!r}")
        # The spellings.
        for name in ["UTF-8", "UTF8", "utf-8", "utf8", "Utf_8"]:
            r = run(["-t", name], stdin=open(os.path.join(d, "t1.eucjp"), "rb"))
            s = run(["--to-code=" + name, os.path.join(d, "t1.eucjp")])
            w, _, _ = via_iconv([os.path.join(d, "t1.eucjp")])
            if r.stdout != w or s.stdout != w:
                fail(f"-t {name}: output differs")
    if failures:
        sys.exit(f"{failures} failures")
    print("icvconv -t UTF-8 equals icvconv | iconv -f UTF-16LE -t UTF-8")


main()
