"""The Python codecs against Python's own euc_jp, side by side in one run.

  python3 bench/python_codecs.py [--rounds N] [--edict PATH] [--big-mb M]

Rows, each command timed in turns round by round after a warm-up round,
with the median and the range of each and the median of the ratios taken
pair by pair within a round:
  - edict, bytes.decode: euc-jp-wuk (every CPU from 1 MiB, the codec's
    default), the extension on one thread, and euc_jp;
  - edict through open(..., encoding=...).read(), the file in the page cache;
  - edict's text, str.encode: euc-jp-wuk (every CPU from a million
    characters, the codec's default), the extension on one thread, and
    euc_jp;
  - the peak resident set of a process decoding a file of edict repeated
    (about M MB, and a fifth of it) through open in 64 KiB reads, for each
    codec: bounded if the larger file does not raise it;
  - short calls and faults: bytes.decode of a 20-byte field, the
    incremental decoder fed 64-byte pieces, 20 MB with an unmapped cell or
    an illegal byte every 100 bytes under surrogateescape, one unmapped cell
    10 bytes before the end of 20 MB (time to the exception against a clean
    decode); the start-up cost of the codecs' .pth hook.
Prints the section as Markdown on standard output.
"""

import argparse
import codecs
import os
import py_compile
import statistics
import subprocess
import sys
import tempfile
import time

import wuk_iconv
from wuk_iconv import _convert

CHUNK = 64 * 1024


def timed(f):
    start = time.perf_counter()
    f()
    return time.perf_counter() - start


def rounds(commands, n):
    """Each command's times over n rounds, in turns, after one warm-up."""
    for f in commands.values():
        f()
    times = {name: [] for name in commands}
    for _ in range(n):
        for name, f in commands.items():
            times[name].append(timed(f))
    return times


def ms(seconds):
    return f"{seconds * 1000:.1f}"


def summary(times):
    return f"{ms(statistics.median(times))} ms ({ms(min(times))}–{ms(max(times))})"


def ratio(times, ours, peer):
    ratios = [p / o for o, p in zip(times[ours], times[peer])]
    return f"{statistics.median(ratios):.2f}× ({min(ratios):.2f}–{max(ratios):.2f})"


PEAK_CHILD = r"""
import sys, time
import wuk_iconv
path, codec = sys.argv[1], sys.argv[2]
start = time.perf_counter()
characters = 0
with open(path, encoding=codec, buffering=65536) as f:
    f._CHUNK_SIZE = 65536
    while True:
        piece = f.read(65536)
        if not piece:
            break
        characters += len(piece)
elapsed = time.perf_counter() - start
# The high-water mark of this process's own memory (ru_maxrss would carry
# the parent's from before the exec).
hwm = next(int(line.split()[1]) for line in open("/proc/self/status") if line.startswith("VmHWM:"))
print(hwm, characters, elapsed)
"""


ONE_CALL_CHILD = r"""
import sys
import wuk_iconv
def hwm():
    return next(int(line.split()[1]) for line in open("/proc/self/status") if line.startswith("VmHWM:"))
data = b"a" * int(sys.argv[2])
codec = sys.argv[1]
(b"a" * 100).decode(codec)
before = hwm()
text = data.decode(codec)
print(hwm() - before)
"""
ONE_CALL_BYTES = 100_000_000


def one_call_peak(codec):
    """The growth of the peak resident set (KiB) of one bytes.decode of
    100 MB of ASCII."""
    done = subprocess.run([sys.executable, "-c", ONE_CALL_CHILD, codec, str(ONE_CALL_BYTES)], capture_output=True,
                          text=True, check=True, env=os.environ)
    return int(done.stdout)


def peak(path, codec):
    done = subprocess.run([sys.executable, "-c", PEAK_CHILD, path, codec], capture_output=True, text=True,
                          check=True, env=os.environ)
    kib, characters, elapsed = done.stdout.split()
    return int(kib), int(characters), float(elapsed)


FIELD = "山田太郎 Tokyo 12345".encode("euc_jp")  # a 20-byte field
FIELD_CALLS = 100_000
FAULT_MB = 20


def short_and_fault_rows(data, n):
    """The rows of short calls and of faults under Python's handlers: the
    times of each command, and how many rounds they took."""
    assert len(FIELD) == 20
    field_times = rounds({codec: (lambda c=codec: [FIELD.decode(c) for _ in range(FIELD_CALLS)])
                          for codec in ("euc-jp-wuk", "euc_jp")}, n)
    text = data[:1 << 20]
    pieces = [text[i:i + 64] for i in range(0, len(text), 64)]

    def incremental(codec):
        decoder = codecs.getincrementaldecoder(codec)()
        for piece in pieces:
            decoder.decode(piece)
        decoder.decode(b"", True)

    incremental_times = rounds({codec: (lambda c=codec: incremental(c)) for codec in ("euc-jp-wuk", "euc_jp")}, n)
    kanji = "漢字かな".encode("euc_jp") * 12 + b"ab"  # 98 bytes
    units = FAULT_MB * 1_000_000 // 100
    unmapped = (kanji + b"\xa9\xa1") * units
    illegal = (kanji + b"\xffc") * units
    fault_rounds = max(3, n // 3)
    fault_times = rounds({
        "euc-jp-wuk, unmapped": lambda: unmapped.decode("euc-jp-wuk", "surrogateescape"),
        "euc_jp, unmapped": lambda: unmapped.decode("euc_jp", "surrogateescape"),
        "euc-jp-wuk, illegal": lambda: illegal.decode("euc-jp-wuk", "surrogateescape"),
        "euc_jp, illegal": lambda: illegal.decode("euc_jp", "surrogateescape"),
    }, fault_rounds)
    clean = kanji * units
    late = clean[:-10] + b"\xa9\xa1" + clean[-8:]

    def to_exception():
        try:
            late.decode("euc-jp-wuk")
        except UnicodeDecodeError:
            return
        raise AssertionError("no exception")

    late_times = rounds({"clean": lambda: clean.decode("euc-jp-wuk"), "late fault": to_exception}, n)
    # The fixed cost of a conversion: the extension's call on an empty input,
    # by the stream run and by the short run.
    empty = rounds({"stream": lambda: [_convert.convert(b"", 0, 0, _convert.INPUT_TEXT, 0, False)
                                       for _ in range(FIELD_CALLS)],
                    "short": lambda: [_convert.short_run(b"", _convert.INPUT_TEXT) for _ in range(FIELD_CALLS)]}, n)
    return field_times, incremental_times, fault_times, late_times, fault_rounds, empty


STARTUP_RUNS = 100


def startup_cost():
    """The start-up cost of wuk_iconv.pth: `python -c pass` in a virtual
    environment with and without it, in turns; medians in ms, and the
    import time of the module it imports (-X importtime, its own µs)."""
    package_parent = os.path.dirname(os.path.dirname(os.path.abspath(wuk_iconv.__file__)))
    # Byte-compiled, as installed (the Debian package compiles it on install).
    py_compile.compile(os.path.join(package_parent, "wuk_iconv_search.py"), doraise=True)
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run([sys.executable, "-m", "venv", "--without-pip", "--system-site-packages", tmp], check=True)
        python = os.path.join(tmp, "bin", "python")
        purelib = subprocess.run([python, "-c", "import sysconfig; print(sysconfig.get_paths()['purelib'])"],
                                 check=True, capture_output=True, text=True).stdout.strip()
        with open(os.path.join(purelib, "build_tree.pth"), "w") as f:
            f.write(package_parent + "\n")
        hook = os.path.join(purelib, "wuk_iconv.pth")
        env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
        with open(os.path.join(package_parent, "wuk_iconv.pth")) as f:
            hook_text = f.read()
        times = {"with": [], "without": []}
        for _ in range(STARTUP_RUNS):
            for label in ("with", "without"):
                if label == "with":
                    with open(hook, "w") as f:
                        f.write(hook_text)
                elif os.path.exists(hook):
                    os.remove(hook)
                times[label].append(timed(lambda: subprocess.run([python, "-c", "pass"], env=env, check=True)))
        with open(hook, "w") as f:
            f.write(hook_text)
        report = subprocess.run([python, "-X", "importtime", "-c", "pass"], env=env, check=True,
                                capture_output=True, text=True).stderr
        own = [int(line.split("|")[0].split(":")[1]) for line in report.splitlines()
               if line.rstrip().endswith("wuk_iconv_search")]
    return statistics.median(times["with"]), statistics.median(times["without"]), own[0] if own else None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=11)
    parser.add_argument("--edict", default="/usr/share/edict/edict")
    parser.add_argument("--big-mb", type=int, default=100)
    args = parser.parse_args()

    data = open(args.edict, "rb").read()
    assert data.decode("euc-jp-wuk") == data.decode("euc_jp"), "the codecs disagree on edict"
    size = len(data)

    decode_times = rounds({
        "euc-jp-wuk": lambda: data.decode("euc-jp-wuk"),
        "euc-jp-wuk, one thread": lambda: _convert.convert(data, 0, size, _convert.INPUT_TEXT, 0, True, 1),
        "euc_jp": lambda: data.decode("euc_jp"),
    }, args.rounds)

    text = data.decode("euc_jp")
    encoder = codecs.lookup("euc-jp-wuk").encode
    assert text.encode("euc-jp-wuk") == text.encode("euc_jp") == data, "the codecs disagree on edict's text"
    encode_times = rounds({
        "euc-jp-wuk": lambda: text.encode("euc-jp-wuk"),
        "euc-jp-wuk, one thread": lambda: encoder.encode(text, None, True, 1),
        "euc_jp": lambda: text.encode("euc_jp"),
    }, args.rounds)

    def read_all(codec, newline=None):
        with open(args.edict, encoding=codec, newline=newline) as f:
            return f.read()

    open_times = rounds({
        "euc-jp-wuk": lambda: read_all("euc-jp-wuk"),
        "euc_jp": lambda: read_all("euc_jp"),
        "euc-jp-wuk, newline": lambda: read_all("euc-jp-wuk", ""),
        "euc_jp, newline": lambda: read_all("euc_jp", ""),
    }, args.rounds)

    with tempfile.TemporaryDirectory() as tmp:
        big = os.path.join(tmp, "big.eucjp")
        small = os.path.join(tmp, "small.eucjp")
        repeats = max(1, -(-args.big_mb * 1_000_000 // size))  # at least big_mb
        with open(big, "wb") as f:
            for _ in range(repeats):
                f.write(data)
        with open(small, "wb") as f:
            for _ in range(max(1, repeats // 5)):
                f.write(data)
        peaks = {}
        for codec in ("euc-jp-wuk", "euc_jp"):
            for label, path in (("small", small), ("big", big)):
                peaks[codec, label] = peak(path, codec), os.path.getsize(path)

    field_times, incremental_times, fault_times, late_times, fault_rounds, empty_times = short_and_fault_rows(
        data, args.rounds)
    startup_with, startup_without, hook_import_us = startup_cost()
    one_call = {codec: one_call_peak(codec) for codec in ("euc-jp-wuk", "euc_jp")}

    def verdict(met):
        return "met" if met else "**not met**"

    cpus = len(os.sched_getaffinity(0))
    out = []
    out.append("## Python codecs")
    out.append("")
    out.append(f"`bench/python_codecs.py` (run by `tools/bench-python.sh`), CPython {sys.version.split()[0]} "
               f"(`{sys.executable}`), {cpus} CPUs, module `{wuk_iconv.module_path()}`. edict: {size:,} bytes, "
               f"{len(data.decode('euc_jp')):,} characters. {args.rounds} rounds after a warm-up, the commands in "
               "turns; medians with the range in brackets; the ratio is euc_jp's time over ours, taken pair by "
               "pair within a round.")
    out.append("")
    out.append("| edict | time | against euc_jp | goal |")
    out.append("|---|---|---|---|")
    out.append(f"| `bytes.decode(\"euc-jp-wuk\")` | {summary(decode_times['euc-jp-wuk'])} | "
               f"{ratio(decode_times, 'euc-jp-wuk', 'euc_jp')} | ≥ 3× |")
    out.append(f"| the extension on one thread | {summary(decode_times['euc-jp-wuk, one thread'])} | "
               f"{ratio(decode_times, 'euc-jp-wuk, one thread', 'euc_jp')} | |")
    out.append(f"| `bytes.decode(\"euc_jp\")` | {summary(decode_times['euc_jp'])} | | |")
    out.append(f"| `open(…, encoding=\"euc-jp-wuk\").read()` | {summary(open_times['euc-jp-wuk'])} | "
               f"{ratio(open_times, 'euc-jp-wuk', 'euc_jp')} | ≥ 2× |")
    out.append(f"| `open(…, encoding=\"euc_jp\").read()` | {summary(open_times['euc_jp'])} | | |")
    out.append(f"| `open(…, encoding=\"euc-jp-wuk\", newline=\"\").read()` | "
               f"{summary(open_times['euc-jp-wuk, newline'])} | "
               f"{ratio(open_times, 'euc-jp-wuk, newline', 'euc_jp, newline')} | |")
    out.append(f"| `open(…, encoding=\"euc_jp\", newline=\"\").read()` | {summary(open_times['euc_jp, newline'])} | "
               "| |")
    out.append("")
    out.append(f"| `str.encode(\"euc-jp-wuk\")` | {summary(encode_times['euc-jp-wuk'])} | "
               f"{ratio(encode_times, 'euc-jp-wuk', 'euc_jp')} | ≥ 3× |")
    out.append(f"| the extension's encoding on one thread | {summary(encode_times['euc-jp-wuk, one thread'])} | "
               f"{ratio(encode_times, 'euc-jp-wuk, one thread', 'euc_jp')} | |")
    out.append(f"| `str.encode(\"euc_jp\")` | {summary(encode_times['euc_jp'])} | | |")
    out.append("")
    out.append("`bytes.decode` converts an input of 1 MiB or more on every CPU (the host library's workers, the "
               "input cut after newlines); the one-thread row is the same conversion on the calling thread. "
               "`read()` without a size reads the whole file and decodes it in one call. By default (`newline=None`) "
               "the text wrapper then passes the decoded text through Python's newline decoder, the same work "
               "whichever codec decoded it: on edict's text it takes the slow path (a byte 0D occurs in "
               "the two-byte characters, so the quick check for a carriage return fails) and translates "
               "character by character; `newline=\"\"` leaves the text as decoded. `str.encode` encodes a "
               "str of a million characters or more on every CPU too, in pieces each encoded through the "
               "reverse module `UTF-16LE_TO_eucJP` on its own descriptor and then copied into the bytes; the "
               "one-thread row is the same encoding on the calling thread.")
    out.append("")
    out.append("Memory: a process reading a file of edict repeated through `open(path, encoding=…, "
               "buffering=65536)` with `read(65536)` until the end, the text wrapper's chunk set to 64 KiB; peak "
               "resident set (`VmHWM`) of the whole process, interpreter included.")
    out.append("")
    out.append("| codec | file | peak resident set | time |")
    out.append("|---|---|---|---|")
    for codec in ("euc-jp-wuk", "euc_jp"):
        for label in ("small", "big"):
            (kib, characters, elapsed), file_size = peaks[codec, label]
            out.append(f"| {codec} | {file_size / 1e6:.0f} MB | {kib:,} KiB | {elapsed:.2f} s |")
    growth = peaks["euc-jp-wuk", "big"][0][0] - peaks["euc-jp-wuk", "small"][0][0]
    out.append("")
    out.append(f"From the smaller file to the larger the peak of euc-jp-wuk changes by {growth:+,} KiB.")
    out.append("")
    out.append(f"One `bytes.decode` of {ONE_CALL_BYTES / 1e6:.0f} MB of ASCII raises the peak resident set by "
               f"{one_call['euc-jp-wuk']:+,} KiB with euc-jp-wuk, {one_call['euc_jp']:+,} KiB with euc_jp "
               f"(goal: no higher than euc_jp's: {verdict(one_call['euc-jp-wuk'] <= one_call['euc_jp'])}, "
               f"{(one_call['euc-jp-wuk'] / one_call['euc_jp'] - 1) * 100:+.1f} %).")
    out.append("")

    def median_ratio(times, ours, peer):
        return statistics.median(p / o for o, p in zip(times[ours], times[peer]))

    def us_per_call(times):
        return f"{statistics.median(times) / FIELD_CALLS * 1e6:.2f} µs"

    out.append(f"Short calls and faults ({args.rounds} rounds; the 20 MB rows with faults {fault_rounds}). The ratio is "
               "euc_jp's time over ours but in the last row, which is ours over our clean decode.")
    out.append("")
    out.append("| what | euc-jp-wuk | euc_jp | ratio | goal | |")
    out.append("|---|---|---|---|---|---|")
    rows = [
        ("`bytes.decode` of a 20-byte field, per call", us_per_call(field_times["euc-jp-wuk"]),
         us_per_call(field_times["euc_jp"]), median_ratio(field_times, "euc-jp-wuk", "euc_jp"), 1.0, True),
        ("incremental decoder, 1 MiB of edict in 64-byte pieces", summary(incremental_times["euc-jp-wuk"]),
         summary(incremental_times["euc_jp"]), median_ratio(incremental_times, "euc-jp-wuk", "euc_jp"), 1.0, True),
        (f"{FAULT_MB} MB, an unmapped cell every 100 bytes, `surrogateescape`",
         summary(fault_times["euc-jp-wuk, unmapped"]), summary(fault_times["euc_jp, unmapped"]),
         median_ratio(fault_times, "euc-jp-wuk, unmapped", "euc_jp, unmapped"), 1.0, True),
        (f"{FAULT_MB} MB, an illegal byte every 100 bytes, `surrogateescape`",
         summary(fault_times["euc-jp-wuk, illegal"]), summary(fault_times["euc_jp, illegal"]),
         median_ratio(fault_times, "euc-jp-wuk, illegal", "euc_jp, illegal"), 1.0, True),
    ]
    late_ratio = median_ratio(late_times, "clean", "late fault")
    for what, ours, peer, value, goal, at_least in rows:
        out.append(f"| {what} | {ours} | {peer} | {value:.2f}× | ≥ {goal:.1f}× | {verdict(value >= goal)} |")
    out.append(f"| one unmapped cell 10 bytes before the end of {FAULT_MB} MB, strict: time to the exception | "
               f"{summary(late_times['late fault'])} | clean decode {summary(late_times['clean'])} | "
               f"{late_ratio:.2f}× | ≤ 1.2× | {verdict(late_ratio <= 1.2)} |")
    out.append("")
    out.append(f"A conversion's fixed cost, the extension's call on an empty input: by the stream run "
               f"(`_convert.convert`, which runs `icv_convert_stream` with its module checks and buffers) "
               f"{us_per_call(empty_times['stream'])} a call, by the short run (`_convert.short_run`, the module's "
               f"entry points on a copy of a fresh descriptor, which the codecs take for inputs and windows of up to "
               f"{_convert.SHORT_RUN_MAX} bytes) {us_per_call(empty_times['short'])}. A fault under a Python-level "
               "handler costs one short run after it (up to the next fault, or the window's end) and the handler's "
               "call, from C.")
    hook_cost = (startup_with - startup_without) * 1000
    out.append("")
    out.append(f"Start-up: `python -c pass` in a virtual environment with `wuk_iconv.pth` {startup_with * 1000:.2f} ms, "
               f"without {startup_without * 1000:.2f} ms (medians of {STARTUP_RUNS} runs in turns): the hook costs "
               f"{hook_cost:+.2f} ms; `-X importtime` gives its module {hook_import_us} µs of its own. Goal < 1 ms: "
               f"{verdict(hook_cost < 1)}.")
    out.append("")

    decode_ratio = median_ratio(decode_times, "euc-jp-wuk", "euc_jp")
    encode_ratio = median_ratio(encode_times, "euc-jp-wuk", "euc_jp")
    open_ratio = median_ratio(open_times, "euc-jp-wuk", "euc_jp")
    raw_open_ratio = median_ratio(open_times, "euc-jp-wuk, newline", "euc_jp, newline")
    out.append("Goals, in this run: `bytes.decode` at least 3× euc_jp's speed on edict: "
               f"{verdict(decode_ratio >= 3)} ({decode_ratio:.2f}×); `str.encode` at least 3×: "
               f"{verdict(encode_ratio >= 3)} ({encode_ratio:.2f}×); through `open(…).read()` at least 2×: "
               f"{verdict(open_ratio >= 2)} with the default newline handling ({open_ratio:.2f}×), "
               f"{verdict(raw_open_ratio >= 2)} with `newline=\"\"` ({raw_open_ratio:.2f}×); memory bounded "
               f"when reading in 64 KiB pieces: {verdict(abs(growth) < 1024)} ({growth:+,} KiB from "
               f"{peaks['euc-jp-wuk', 'small'][1] / 1e6:.0f} MB to {peaks['euc-jp-wuk', 'big'][1] / 1e6:.0f} MB).")
    print("\n".join(out))


if __name__ == "__main__":
    main()
