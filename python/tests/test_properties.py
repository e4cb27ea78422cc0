"""Properties over generated input: random bytes and texts with planted
faults, under every errors mode, against icvconv (the module's own result)
and against what each fault's handler gives; decoding in pieces against
decoding in one go; surrogateescape back to the same bytes."""

import codecs
import re

import pytest
from hypothesis import given, strategies as st

import wuk_iconv
from conftest import irreversible
from wuk_iconv import _convert

# Characters of every code set, with their text.
CHARACTERS = [
    (b"a", "a"), (b"\n", "\n"), (b"~", "~"), (b"\xa4\xa2", "あ"), (b"\xb4\xc1", "漢"), (b"\xa1\xa1", "\u3000"),
    (b"\xad\xa1", "①"), (b"\x8f\xf3\xf3", "ⅰ"), (b"\x8f\xa2\xc3", "¦"), (b"\xf5\xa1", "\ue000"),
    (b"\x8e\xb1", "ｱ"), (b"\x85", "\x85"),
]
# Characters Python's euc_jp encodes to the same bytes.
COMMON = CHARACTERS[:6]
# Faults that stand anywhere: (bytes, reason).
FAULTS = [
    (b"\xa0", wuk_iconv.REASON_ILLEGAL), (b"\xff", wuk_iconv.REASON_ILLEGAL),
    (b"\xa9\xa1", wuk_iconv.REASON_UNMAPPED), (b"\xaa\xfe", wuk_iconv.REASON_UNMAPPED),
]
# Incomplete characters, only at the end.
TAILS = [b"\xa4", b"\x8f", b"\x8f\xf3", b"\x8e"]

EUC_BYTES = st.sampled_from([0x0A, 0x41, 0x49, 0x4E, 0x7F, 0x80, 0x85, 0x8E, 0x8F, 0x9F, 0xA0, 0xA1, 0xA4, 0xA9,
                             0xAD, 0xB4, 0xC1, 0xF3, 0xF5, 0xFE, 0xFF])
RANDOM_BYTES = st.lists(st.one_of(EUC_BYTES, st.integers(0, 255)), max_size=60).map(bytes)


def planted(pool):
    """Segments: characters of the pool and faults, maybe an incomplete
    character at the end. Each is (bytes, text or None, reason or None)."""
    character = st.sampled_from(pool).map(lambda c: (c[0], c[1], None))
    fault = st.sampled_from(FAULTS).map(lambda f: (f[0], None, f[1]))
    tail = st.sampled_from(TAILS).map(lambda t: [(t, None, wuk_iconv.REASON_INCOMPLETE)])
    body = st.lists(st.one_of(character, character, character, fault), max_size=30)
    return st.tuples(body, st.one_of(st.just([]), tail)).map(lambda p: p[0] + p[1])


def join(segments):
    return b"".join(s[0] for s in segments)


def expected_with(segments, replace):
    """The text the planted segments give when each fault becomes
    replace(its bytes)."""
    return "".join(text if reason is None else replace(data) for data, text, reason in segments)


HANDLERS = {
    "backslashreplace": lambda data: "".join("\\x%02x" % b for b in data),
    "surrogateescape": lambda data: "".join(chr(0xDC00 + b) for b in data),
    "wuk_test_mark": lambda data: "<%s>" % data.hex(),
}
codecs.register_error("wuk_test_mark", lambda e: ("<%s>" % e.object[e.start:e.end].hex(), e.end))

# (errors, icvconv options): the modes the module serves itself.
MODULE_MODES = [("replace", ["--illegal=replace"]), ("ignore", ["-c"])]
HEX_OPTIONS = ["--illegal=hex", "--non-identical=hex"]


def icvconv_result(icvconv, data, options):
    """icvconv's text; an incomplete tail, which stays an error under its
    options, dropped (the output before it is kept)."""
    text, status, message = icvconv.run(data, *options)
    assert status == 0 or "incomplete EUC-JP character" in message, message
    return text


def icvconv_hex_result(icvconv, data):
    """icvconv's text under the hex options; an incomplete tail, an error
    there, as the forms of its bytes, which the hex codec writes for it."""
    text, status, message = icvconv.run(data, *HEX_OPTIONS)
    if status == 0:
        return text
    found = re.search(r"incomplete EUC-JP character .* at byte offset (\d+)", message)
    assert found, message
    return text + "".join("IL--%02X" % b for b in data[int(found.group(1)):])


@given(RANDOM_BYTES)
def test_random_bytes_as_icvconv(icvconv, data):
    for errors, options in MODULE_MODES:
        assert data.decode("euc-jp-wuk", errors) == icvconv_result(icvconv, data, options)
    assert data.decode("euc-jp-wuk-hex", "ignore") == icvconv_hex_result(icvconv, data)


@given(RANDOM_BYTES)
def test_random_bytes_strict(icvconv, data):
    try:
        text = data.decode("euc-jp-wuk")
    except UnicodeDecodeError as e:
        # Everything before the fault is clean, and the fault is one alone.
        before, status, message = icvconv.run(data[:e.start], "--stats")
        assert status == 0 and irreversible(message) == 0, message
        assert data[:e.start].decode("euc-jp-wuk") == before
        assert e.start < e.end <= len(data)
        with pytest.raises(UnicodeDecodeError):
            data[e.start:e.end].decode("euc-jp-wuk")
    else:
        expected, status, message = icvconv.run(data, "--stats")
        assert status == 0 and irreversible(message) == 0, message
        assert text == expected


@given(planted(CHARACTERS))
def test_planted_faults(icvconv, segments):
    data = join(segments)
    assert data.decode("euc-jp-wuk", "replace") == expected_with(segments, lambda d: "\ufffd")
    assert data.decode("euc-jp-wuk", "ignore") == expected_with(segments, lambda d: "")
    for errors, options in MODULE_MODES:
        assert data.decode("euc-jp-wuk", errors) == icvconv_result(icvconv, data, options)
    for errors, replace in HANDLERS.items():
        assert data.decode("euc-jp-wuk", errors) == expected_with(segments, replace)
    faults = [(sum(len(s[0]) for s in segments[:i]), s) for i, s in enumerate(segments) if s[2] is not None]
    if faults:
        start, (fault, _, reason) = faults[0]
        with pytest.raises(UnicodeDecodeError) as caught:
            data.decode("euc-jp-wuk")
        assert (caught.value.start, caught.value.end, caught.value.reason) == (start, start + len(fault), reason)
    else:
        assert data.decode("euc-jp-wuk") == expected_with(segments, None)


# Letters of the hex forms, which make form texts, whole or cut short.
FORM_LETTERS = [(b"IL--41", "IL--41"), (b"NI--A9", "NI--A9"), (b"I", "I"), (b"N", "N"), (b"L-", "L-"),
                (b"-", "-"), (b"4", "4"), (b"F", "F")]


@given(planted(CHARACTERS + FORM_LETTERS), st.lists(st.integers(0, 100), max_size=8))
def test_pieces_as_one_go(segments, cuts):
    data = join(segments)
    cuts = sorted({min(c, len(data)) for c in cuts})
    pieces = [data[a:b] for a, b in zip([0] + cuts, cuts + [len(data)])]
    for codec in ("euc-jp-wuk", "euc-jp-wuk-hex"):
        for errors in ["replace", "ignore", *HANDLERS]:
            decoder = codecs.getincrementaldecoder(codec)(errors)
            out = "".join(decoder.decode(p) for p in pieces) + decoder.decode(b"", final=True)
            assert out == data.decode(codec, errors), (codec, errors)


@given(planted(COMMON))
def test_surrogateescape_round_trip(segments):
    data = join(segments)
    text = data.decode("euc-jp-wuk", "surrogateescape")
    assert text.encode("euc_jp", "surrogateescape") == data


@given(RANDOM_BYTES)
def test_surrogateescape_keeps_every_byte(data):
    # Each escape stands for its byte where it stands: with the escapes
    # taken out, the rest decodes as the pieces between them.
    text = data.decode("euc-jp-wuk", "surrogateescape")
    escaped = [ord(c) - 0xDC00 for c in text if 0xDC80 <= ord(c) <= 0xDCFF]
    assert sum(1 for b in data if b >= 0x80) >= len(escaped)
    pieces = re.split("[\udc80-\udcff]", text)
    assert "".join(pieces) == data.decode("euc-jp-wuk", "ignore")


# Process-code values: characters of each code set, illegal ones, and a
# short value at the end.
VALUES = st.sampled_from([0x41, 0x0A, 0x30001A41, 0x10000031, 0x2000797E, 0x85, 0x40000080, 0x30000000,
                          0x3000FFFF, 0x00000100])
WCHAR_INPUT = st.tuples(st.lists(VALUES, max_size=30), st.binary(max_size=3)).map(
    lambda v: b"".join(x.to_bytes(4, "little") for x in v[0]) + v[1])


@given(WCHAR_INPUT, st.lists(st.integers(0, 130), max_size=8))
def test_process_code_pieces_as_one_go(icvconv, data, cuts):
    for errors, options in MODULE_MODES:
        text, status, message = icvconv.run(data, "--input=wchar", *options)
        assert status == 0 or "incomplete process-code value" in message, message
        assert data.decode("wchar_t-eucjp", errors) == text
    cuts = sorted({min(c, len(data)) for c in cuts})
    pieces = [data[a:b] for a, b in zip([0] + cuts, cuts + [len(data)])]
    # (surrogateescape escapes no byte below 0x80, which process code is full of)
    for errors in ["replace", "ignore", "backslashreplace", "wuk_test_mark"]:
        decoder = codecs.getincrementaldecoder("wchar_t-eucjp")(errors)
        out = "".join(decoder.decode(p) for p in pieces) + decoder.decode(b"", final=True)
        assert out == data.decode("wchar_t-eucjp", errors), errors


def count(data, end, flags=0):
    return _convert.convert(data, 0, end, _convert.INPUT_TEXT, flags, False)[3]


@given(RANDOM_BYTES, st.sampled_from([0, _convert.FLAG_NON_IDENTICAL_DISCARD, _convert.FLAG_NON_IDENTICAL_REPLACE_HEX,
                                      _convert.FLAG_ILLEGAL_DISCARD]))
def test_first_irreversible_offset(data, flags):
    # Where the run reports its first irreversible character against the
    # plain answer: the shortest prefix the module counts anything in ends
    # that character, and no prefix up to its start has a count.
    _, _, _, counted, _, first = _convert.convert(data, 0, len(data), _convert.INPUT_TEXT, flags, False)
    if not counted:
        assert first == 0
        return
    shortest = next(end for end in range(1, len(data) + 1) if count(data, end, flags))
    assert count(data, first, flags) == 0
    assert first < shortest <= first + 3
