"""Decoding and encoding on several threads at once: each call has its own
descriptor, and a large input is converted without the GIL, so the
threads overlap."""

import codecs
import threading
import time

from conftest import EDICT

SAMPLE = (b"a\xa4\xa2\x8f\xf3\xf3\xad\xa1b\n" * 20000)  # 200 KB
DECODED = "aあⅰ①b\n" * 20000
FAULTY = b"x\xa0y\xa9\xa1z\xa4"
FAULTY_RESULTS = {
    "replace": "x\ufffdy\ufffdz\ufffd",
    "ignore": "xyz",
    "backslashreplace": "x\\xa0y\\xa9\\xa1z\\xa4",
}


def run_threads(count, work):
    failures = []
    barrier = threading.Barrier(count)

    def body(i):
        barrier.wait()
        try:
            work(i)
        except BaseException as e:  # noqa: B902 - reported below
            failures.append(e)

    threads = [threading.Thread(target=body, args=(i,)) for i in range(count)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not failures, failures[:3]


def test_many_threads_every_mode():
    def work(i):
        for _ in range(20):
            assert SAMPLE.decode("euc-jp-wuk") == DECODED
            for errors, expected in FAULTY_RESULTS.items():
                assert FAULTY.decode("euc-jp-wuk", errors) == expected
            decoder = codecs.getincrementaldecoder("euc-jp-wuk")()
            assert decoder.decode(SAMPLE[:7 + i]) + decoder.decode(SAMPLE[7 + i:], final=True) == DECODED

    run_threads(8, work)


def test_many_threads_encoding():
    # Large strs on the workers, short ones and faults on the calling thread.
    text = DECODED * 9  # 1.08 million characters
    encoded = SAMPLE * 9

    def work(i):
        for _ in range(5):
            assert text.encode("euc-jp-wuk") == encoded
            assert ("x€y\ud800z" * (i + 1)).encode("euc-jp-wuk", "replace") == b"x?y?z" * (i + 1)
            assert "aIL--41".encode("euc-jp-wuk-hex") == b"aA"

    run_threads(8, work)


def test_large_inputs_overlap():
    # While one thread decodes a large input, another keeps running Python
    # code: the GIL is not held through the conversion. The ticks are
    # counted during one call, so that a call holding the GIL throughout
    # shows none (between calls the ticker would run anyway).
    data = EDICT.read_bytes() if EDICT.exists() else SAMPLE * 50
    ticks = []
    done = threading.Event()

    def ticker():
        while not done.is_set():
            ticks.append(time.perf_counter())
            time.sleep(0)

    t = threading.Thread(target=ticker)
    t.start()
    try:
        started = time.perf_counter()
        data.decode("euc-jp-wuk")
        ended = time.perf_counter()
    finally:
        done.set()
        t.join()
    during = [x for x in ticks if started < x < ended]
    assert len(during) > 10
