"""The extension's quicker ways against the plain ones they stand for: the
short run (the module's own entry points) against the stream run, and
the codecs' decoding, faults given to handlers from C, against
decoding.decode_faults on stream runs alone; on generated input with
planted faults, at sizes around the short runs' limit and its windows, in
every errors mode and with final true and false."""

import codecs

import pytest
from hypothesis import given, strategies as st

from test_properties import CHARACTERS, TAILS
from wuk_iconv import _convert, decoding

LIMIT = _convert.SHORT_RUN_MAX

# Faults in text: illegal bytes, a lead byte without its trail, unmapped
# cells of code sets 1 and 3, and katakana cells E0-FE.
TEXT_FAULTS = [b"\xa0", b"\xff", b"\xa4A", b"\x8e\x41", b"\x8f\xa1\x41", b"\xa9\xa1", b"\xaa\xfe", b"\x8f\xa1\xa1",
               b"\x8e\xe0", b"\x8e\xfe"]
# Whole form texts, whose first letters the hex codec writes as forms, and
# their letters alone.
TEXT_CHARACTERS = [c for c, _ in CHARACTERS] + [b"\0", b"I", b"N", b"-", b"IL--41", b"NI--A9"]
# Process-code values: characters of each code set, unmapped ones, illegal ones.
VALUES = [0x41, 0x0A, 0x0, 0x30001A41, 0x10000031, 0x2000797E, 0x85, 0x30002929, 0x40000080, 0x30000000,
          0x3000FFFF, 0x00000100, 0x10000060]


def stretches(characters, faults, tails):
    """Runs of one character, long enough to cross the limit and the
    windows, with faults between them and maybe a tail at the end."""
    run = st.tuples(st.sampled_from(characters), st.integers(1, 300)).map(lambda r: r[0] * r[1])
    body = st.lists(st.one_of(run, st.sampled_from(faults)), max_size=12)
    return st.tuples(body, st.one_of(st.just(b""), st.sampled_from(tails))).map(lambda p: b"".join(p[0]) + p[1])


def near_limit(piece, fill):
    """A piece of input put at the end of filling that takes the whole to
    within a few bytes of the limit."""
    return st.tuples(piece, st.sampled_from(fill), st.integers(-8, 8)).map(
        lambda p: p[1] * max(0, (LIMIT + p[2] - len(p[0])) // len(p[1])) + p[0])


def small(characters, faults, tails):
    return st.tuples(st.lists(st.sampled_from(characters + faults), max_size=20),
                     st.one_of(st.just(b""), st.sampled_from(tails))).map(lambda p: b"".join(p[0]) + p[1])


TEXT_SMALL = small(TEXT_CHARACTERS, TEXT_FAULTS, TAILS)
TEXT_INPUT = st.one_of(st.binary(max_size=40), TEXT_SMALL, near_limit(TEXT_SMALL, [b"a", b"\xa4\xa2", b"\x8f\xf3\xf3"]),
                       stretches(TEXT_CHARACTERS, TEXT_FAULTS, TAILS))
WORDS = [v.to_bytes(4, "little") for v in VALUES]
WCHAR_TAILS = [b"A", b"A\0", b"A\0\0"]
WCHAR_SMALL = small(WORDS, [], WCHAR_TAILS)
WCHAR_INPUT = st.one_of(st.binary(max_size=40), WCHAR_SMALL, near_limit(WCHAR_SMALL, WORDS[:1]),
                        stretches(WORDS, WORDS[-5:], WCHAR_TAILS))


@pytest.mark.parametrize("form, inputs", [(_convert.INPUT_TEXT, TEXT_INPUT), (_convert.INPUT_WCHAR, WCHAR_INPUT)])
def test_short_run_is_the_stream_run(form, inputs):
    @given(inputs)
    def check(data):
        got = _convert.short_run(data, form)
        if len(data) > LIMIT:
            assert got is None
            return
        covered, run = got
        assert run == _convert.convert(data, 0, covered, form, 0)
        # It ends with the first unmapped character, or with the input.
        whole = _convert.convert(data, 0, len(data), form, 0)
        if whole[3]:
            assert run[3] == 1 and run[5] == whole[5] and covered - run[5] <= _convert.PROCESS_CODE_BYTES
        else:
            assert covered == len(data)

    check()


SEEN = []


def record(exc):
    SEEN.append((exc.encoding, exc.object, exc.start, exc.end, exc.reason))
    return "<%d:%d>" % (exc.start, exc.end), exc.end


HANDLERS = {
    "wuk_reference_record": record,
    "wuk_reference_skip": lambda exc: ("?", min(len(exc.object), exc.end + 1)),
    # (0 would resume at the start again)
    "wuk_reference_from_end": lambda exc: ("[%d]" % exc.start, exc.end - len(exc.object) or exc.end),
}
for name, handler in HANDLERS.items():
    codecs.register_error(name, handler)
MODES = [None, "strict", "replace", "ignore", "surrogateescape", "backslashreplace", *HANDLERS]


def outcome(decode):
    """What a decoding gives: its result, or its exception's particulars,
    with the faults the recording handler saw."""
    SEEN.clear()
    try:
        result = ("result", decode())
    except UnicodeDecodeError as e:
        result = ("UnicodeDecodeError", e.encoding, e.object, e.start, e.end, e.reason)
    except (TypeError, IndexError, ValueError) as e:
        result = (type(e).__name__, str(e))
    return result, list(SEEN)


def reference(codec, data, errors, final):
    flags, unmapped_is_fault = codec.mode(errors)
    if not final and codec.variant.input == _convert.INPUT_TEXT:
        # A form text cut by the end is held, not decoded.
        data = data[:len(data) - _convert.held_form_text(data, flags)]
    first = _convert.convert(data, 0, len(data), codec.variant.input, flags)
    return decoding.decode_faults(data, codec.variant, errors, final, flags, unmapped_is_fault, first)


@pytest.mark.parametrize("name, inputs", [("euc-jp-wuk", TEXT_INPUT), ("euc-jp-wuk-hex", TEXT_INPUT),
                                          ("wchar_t-eucjp", WCHAR_INPUT)])
def test_decoding_is_the_reference(name, inputs):
    codec = codecs.lookup(name).decode

    @given(inputs, st.sampled_from(MODES), st.booleans())
    def check(data, errors, final):
        assert outcome(lambda: codec.decode(data, errors, final)) == outcome(
            lambda: reference(codec, data, errors, final))

    check()


def test_many_faults_far_past_the_limit():
    # Windows that double past the limit between faults, then shrink again.
    data = b"".join(b"\xa4\xa2" * n + b"\xa9\xa1" + b"a" * n + b"\xa0" for n in (1, 100, 300, 700, 2000, 5))
    for errors in MODES:
        for final in (True, False):
            codec = codecs.lookup("euc-jp-wuk").decode
            assert outcome(lambda: codec.decode(data + b"\x8f", errors, final)) == outcome(
                lambda: reference(codec, data + b"\x8f", errors, final)), errors
