"""Encoding through the reverse modules, a table per concern: the cells
chosen, every codec under Python's handlers with the expected bytes, the
exact place and reason of a strict failure, user handlers, text given a
piece at a time (the incremental encoder, the stream writer, open), each
piece whole; and properties: euc_jp's bytes wherever both encode,
surrogateescape and the hex codec back to the same bytes, pieces against
each encoded alone, workers against one call."""

import codecs
import io

import pytest
from hypothesis import given, strategies as st

import wuk_iconv
from wuk_iconv import _convert

NO_CELL = _convert.REASON_NO_CELL
LONE = _convert.REASON_LONE_SURROGATE
CODECS = wuk_iconv.CODEC_NAMES

# Every cell of EUC-JP text in the order the cell chosen for a character is
# taken: code set 0, code set 1, code set 2, code set 3, then the 8-bit
# values; within a code set the lowest first.
CELLS = ([bytes([b]) for b in range(0x80)]
         + [bytes([a, b]) for a in range(0xA1, 0xFF) for b in range(0xA1, 0xFF)]
         + [bytes([0x8E, b]) for b in range(0xA1, 0xFF)]
         + [bytes([0x8F, a, b]) for a in range(0xA1, 0xFF) for b in range(0xA1, 0xFF)]
         + [bytes([b]) for b in [*range(0x80, 0x8E), *range(0x90, 0xA0)]])


def chosen_cells():
    """{character: the cell chosen for it}, by the decoder: the first cell
    of CELLS that decodes to it."""
    chosen = {}
    for cell in CELLS:
        try:
            character = cell.decode("euc-jp-wuk")
        except UnicodeDecodeError:
            continue
        chosen.setdefault(character, cell)
    return chosen


CHOSEN = chosen_cells()
# Cells that decode to a character another cell is chosen for: text made of
# them does not come back byte for byte.
CANONICAL = sorted(set(CHOSEN.values()))


def test_every_character_gets_its_chosen_cell():
    wrong = {c: (c.encode("euc-jp-wuk"), cell) for c, cell in CHOSEN.items() if c.encode("euc-jp-wuk") != cell}
    assert not wrong
    assert len(CHOSEN) > 15000


# Where both encode, euc_jp's bytes; but for these, which euc_jp takes from
# JIS X 0212 where a cell of code set 1 comes first.
DIFFERENT_FROM_EUC_JP = {"\u2116": (b"\xad\xe2", b"\x8f\xa2\xf1")}  # №, NEC row 13
# What euc_jp writes for characters without a cell (ASCII for ¥ and ‾).
ONLY_EUC_JP = {"\u00a5", "\u203e"}


def test_against_euc_jp_over_the_bmp():
    different, only_euc_jp = {}, set()
    for code in [*range(0xD800), *range(0xE000, 0x10000)]:
        character = chr(code)
        try:
            theirs = character.encode("euc_jp")
        except UnicodeEncodeError:
            continue
        try:
            ours = character.encode("euc-jp-wuk")
        except UnicodeEncodeError:
            only_euc_jp.add(character)
            continue
        if ours != theirs:
            different[character] = (ours, theirs)
    assert different == DIFFERENT_FROM_EUC_JP
    assert only_euc_jp == ONLY_EUC_JP


# (codec, text, errors, expected bytes or exception)
ENCODED = [
    ("euc-jp-wuk", "aあ漢①ⅰ\ue000\ue757ｱ\x85\n", "strict",
     b"a\xa4\xa2\xb4\xc1\xad\xa1\x8f\xf3\xf3\xf5\xa1\x8f\xfe\xfe\x8e\xb1\x85\n"),
    ("euc-jp-wuk", "", "strict", b""),
    ("euc-jp-wuk", "\x80\x8d\x90\x9f", "strict", b"\x80\x8d\x90\x9f"),  # 8-bit values the text carries alone
    ("euc-jp-wuk", "ÿ¢", "strict", b"\x8f\xab\xf3\xa1\xf1"),
    ("euc-jp-wuk", "😀漢", "ignore", b"\xb4\xc1"),  # a str of four bytes a character
    ("euc-jp-wuk", "a€b", "replace", b"a?b"),
    ("euc-jp-wuk", "a\ud800b\udc00", "replace", b"a?b?"),
    ("euc-jp-wuk", "a😀b", "replace", b"a?b"),
    ("euc-jp-wuk", "a\ud83d\ude00b", "replace", b"a??b"),  # two characters of the str, one of UTF-16
    ("euc-jp-wuk", "ab\ud83d", "replace", b"ab?"),
    ("euc-jp-wuk", "a€\ud800\x8e\xa0b", "ignore", b"ab"),
    ("euc-jp-wuk", "a€😀b", "xmlcharrefreplace", b"a&#8364;&#128512;b"),
    ("euc-jp-wuk", "a€\ud800b", "backslashreplace", b"a\\u20ac\\ud800b"),
    ("euc-jp-wuk", "a€b", "namereplace", b"a\\N{EURO SIGN}b"),
    ("euc-jp-wuk", "a\udca0\udcffあ\udc8e", "surrogateescape", b"a\xa0\xff\xa4\xa2\x8e"),
    ("euc-jp-wuk", "a\ud800", "surrogateescape", UnicodeEncodeError),  # not an escaped byte
    ("euc-jp-wuk", "a\udc41", "surrogateescape", UnicodeEncodeError),  # escapes stand for 80-FF only
    ("euc-jp-wuk", "a€", "surrogatepass", UnicodeEncodeError),
    ("euc-jp-wuk", "xIL--41", "strict", b"xIL--41"),  # only the hex codec restores
    ("euc-jp-wuk-hex", "xIL--41NI--FFy", "strict", b"xA\xffy"),
    ("euc-jp-wuk-hex", "NI--A9NI--A1IL--A0", "strict", b"\xa9\xa1\xa0"),
    ("euc-jp-wuk-hex", "IL--4", "strict", b"IL--4"),  # cut by the end: written as it stands
    ("euc-jp-wuk-hex", "IL--4a IL-41 il--41 NL--41", "strict", b"IL--4a IL-41 il--41 NL--41"),
    ("euc-jp-wuk-hex", "IL--41" * 700 + "é", "strict", b"A" * 700 + b"\x8f\xab\xb1"),  # widened a segment at a time
    ("euc-jp-wuk-hex", "€IL--41", "replace", b"?A"),
    ("euc-jp-wuk-hex", "€" + "IL--41" * 100, "replace", b"?" + b"A" * 100),  # stretches after a fault
    ("wchar_t-eucjp", "A漢", "strict", b"A\0\0\0\x41\x1a\0\x30"),
    ("wchar_t-eucjp", "A€", "replace", b"A\0\0\0?\0\0\0"),
    ("wchar_t-eucjp", "AIL--41", "strict", b"".join(bytes([c, 0, 0, 0]) for c in b"AIL--41")),
    ("wchar_t-eucjp", "\udca0", "surrogateescape", UnicodeEncodeError),  # a byte is no value
]


def case_ids(cases):
    return [f"{i}-{case[0]}" for i, case in enumerate(cases)]


@pytest.mark.parametrize("codec, text, errors, expected", ENCODED, ids=case_ids(ENCODED))
def test_encoded(codec, text, errors, expected):
    if isinstance(expected, type):
        with pytest.raises(expected):
            text.encode(codec, errors)
    else:
        assert text.encode(codec, errors) == expected
        assert codecs.encode(text, codec, errors) == expected


# (codec, text, start, end, reason) of a strict failure: str indices.
FAILURES = [
    ("euc-jp-wuk", "ab€cd", 2, 3, NO_CELL),
    ("euc-jp-wuk", "ab\ud800cd", 2, 3, LONE),
    ("euc-jp-wuk", "ab\udc00cd", 2, 3, LONE),
    ("euc-jp-wuk", "ab\ud800", 2, 3, LONE),  # a high surrogate at the end
    ("euc-jp-wuk", "ab\ud800\ud800", 2, 3, LONE),
    ("euc-jp-wuk", "a\ud83d\ude00", 1, 3, NO_CELL),
    ("euc-jp-wuk", "a😀", 1, 2, NO_CELL),
    ("euc-jp-wuk", "漢😀€", 1, 2, NO_CELL),
    ("euc-jp-wuk", "\x8e", 0, 1, NO_CELL),  # 8-bit values the text cannot carry alone
    ("euc-jp-wuk", "\x8f", 0, 1, NO_CELL),
    ("euc-jp-wuk", "\xa0", 0, 1, NO_CELL),
    ("euc-jp-wuk", "x" * 1000 + "€", 1000, 1001, NO_CELL),
    ("euc-jp-wuk", "x" * 9000 + "€", 9000, 9001, NO_CELL),  # past the first segment of a str of one byte a character
    ("euc-jp-wuk", "😀" + "x" * 9000 + "€", 0, 1, NO_CELL),
    ("euc-jp-wuk", "漢" * (3 << 19) + "€", 3 << 19, (3 << 19) + 1, NO_CELL),  # on every CPU
    ("euc-jp-wuk-hex", "IL--41€", 6, 7, NO_CELL),
    ("wchar_t-eucjp", "A€", 1, 2, NO_CELL),
    ("wchar_t-eucjp", "A\udc80", 1, 2, LONE),
]


@pytest.mark.parametrize("codec, text, start, end, reason", FAILURES, ids=case_ids(FAILURES))
def test_strict_failure(codec, text, start, end, reason):
    with pytest.raises(UnicodeEncodeError) as caught:
        text.encode(codec)
    e = caught.value
    assert (e.start, e.end, e.reason) == (start, end, reason)
    assert e.object is text
    assert e.encoding == codecs.lookup(codec).name


SEEN = []


def record(exc):
    SEEN.append((exc.encoding, exc.object, exc.start, exc.end, exc.reason))
    return "<%d>" % exc.start, exc.end


def restart_once(exc):
    if not getattr(restart_once, "done", False):
        restart_once.done = True
        return "", 0
    return "!", exc.end


HANDLERS = {
    "wuk_enc_record": record,
    "wuk_enc_bytes": lambda exc: (b"<%d>" % exc.start, exc.end),
    "wuk_enc_mark": lambda exc: (b"<>", exc.end),
    "wuk_enc_skip_next": lambda exc: ("?", exc.end + 1),
    "wuk_enc_from_end": lambda exc: ("[%d]" % exc.start, exc.end - len(exc.object)),
    "wuk_enc_restart": restart_once,
    "wuk_enc_kanji": lambda exc: ("漢", exc.end),
    "wuk_enc_form": lambda exc: ("IL--41", exc.end),
    "wuk_enc_not_tuple": lambda exc: "x",
    "wuk_enc_not_str": lambda exc: (1, exc.end),
    "wuk_enc_not_int": lambda exc: ("x", "1"),
    "wuk_enc_past_end": lambda exc: ("x", len(exc.object) + 1),
    "wuk_enc_huge": lambda exc: ("x", 1 << 80),
    "wuk_enc_no_cell": lambda exc: ("€", exc.end),
    "wuk_enc_raises": lambda exc: (_ for _ in ()).throw(ValueError("handler failed")),
}
for _name, _handler in HANDLERS.items():
    codecs.register_error(_name, _handler)

# (codec, text, handler, expected bytes or exception)
HANDLED = [
    ("euc-jp-wuk", "a€b\ud800cあ😀", "wuk_enc_record", b"a<1>b<3>c\xa4\xa2<6>"),
    ("euc-jp-wuk", "a€b", "wuk_enc_bytes", b"a<1>b"),
    ("euc-jp-wuk", "a€bc", "wuk_enc_skip_next", b"a?c"),
    ("euc-jp-wuk", "a€", "wuk_enc_skip_next", IndexError),
    ("euc-jp-wuk", "a€b€c", "wuk_enc_from_end", b"a[1]b[3]c"),
    ("euc-jp-wuk", "a€b", "wuk_enc_kanji", b"a\xb4\xc1b"),  # a str replacement is encoded by the codec
    ("euc-jp-wuk", "a€b", "wuk_enc_form", b"aIL--41b"),
    ("euc-jp-wuk-hex", "a€b", "wuk_enc_form", b"aAb"),
    ("wchar_t-eucjp", "€", "wuk_enc_bytes", UnicodeEncodeError),  # three bytes are no value
    ("euc-jp-wuk", "a€", "wuk_enc_not_tuple", TypeError),
    ("euc-jp-wuk", "a€", "wuk_enc_not_str", TypeError),
    ("euc-jp-wuk", "a€", "wuk_enc_not_int", TypeError),
    ("euc-jp-wuk", "a€", "wuk_enc_past_end", IndexError),
    ("euc-jp-wuk", "a€", "wuk_enc_huge", IndexError),
    ("euc-jp-wuk", "a€", "wuk_enc_no_cell", UnicodeEncodeError),
    ("euc-jp-wuk", "a€", "wuk_enc_raises", ValueError),
    ("euc-jp-wuk", "a€", "wuk_enc_unknown", LookupError),
]


@pytest.mark.parametrize("codec, text, handler, expected", HANDLED)
def test_handler(codec, text, handler, expected):
    if isinstance(expected, type):
        with pytest.raises(expected):
            text.encode(codec, handler)
    else:
        assert text.encode(codec, handler) == expected


def test_handler_sees_each_fault():
    SEEN.clear()
    text = "a€b\ud800c"
    text.encode("euc-jp-wuk", "wuk_enc_record")
    assert SEEN == [("euc-jp-wuk", text, 1, 2, NO_CELL), ("euc-jp-wuk", text, 3, 4, LONE)]


def test_handler_may_resume_before_the_fault():
    restart_once.done = False
    # What was written before stays: Python's convention.
    assert "ab€".encode("euc-jp-wuk", "wuk_enc_restart") == b"abab!"


@pytest.mark.parametrize("codec", CODECS)
@pytest.mark.parametrize("text", [b"a", 5, None])
def test_non_str_refused(codec, text):
    with pytest.raises(TypeError):
        codecs.encode(text, codec)
    with pytest.raises(TypeError):
        codecs.getincrementalencoder(codec)().encode(text)


# Text in pieces: a surrogate pair and hex forms cut everywhere.
PIECES = "aあIL--41😀\ud83d\ude00NI--A9b\ud800"


@pytest.mark.parametrize("codec", CODECS)
@pytest.mark.parametrize("errors", ["replace", "backslashreplace", "ignore"])
def test_every_cut(codec, errors):
    # Each piece is encoded whole: nothing is held for the next.
    for cut in range(len(PIECES) + 1):
        encoder = codecs.getincrementalencoder(codec)(errors)
        first = encoder.encode(PIECES[:cut])
        assert encoder.getstate() == 0
        assert first + encoder.encode(PIECES[cut:], final=True) == (
            PIECES[:cut].encode(codec, errors) + PIECES[cut:].encode(codec, errors)), cut


# (codec, pieces given to one encoder under "replace", the bytes of all):
# a surrogate pair or a form cut between two pieces is not joined.
PIECEWISE = [
    ("euc-jp-wuk", ["a\ud83d"], b"a?"),
    ("euc-jp-wuk", ["a\ud83d", "\ude00"], b"a??"),
    ("euc-jp-wuk", ["aIL--4", "1"], b"aIL--41"),
    ("euc-jp-wuk-hex", ["aIL--4"], b"aIL--4"),
    ("euc-jp-wuk-hex", ["aIL--4", "1"], b"aIL--41"),
    ("euc-jp-wuk-hex", ["aN", "I--A9"], b"aNI--A9"),
    ("euc-jp-wuk-hex", ["aIL--41", "NI--A9"], b"aA\xa9"),
    ("euc-jp-wuk-hex", ["aIX"], b"aIX"),
]


@pytest.mark.parametrize("codec, pieces, expected", PIECEWISE)
def test_nothing_held(codec, pieces, expected):
    encoder = codecs.getincrementalencoder(codec)("replace")
    out = b""
    for piece in pieces:
        out += encoder.encode(piece)
        assert encoder.getstate() == 0
    assert encoder.encode("", final=True) == b""
    assert out == expected
    encoder.setstate(encoder.getstate())
    encoder.reset()
    assert encoder.encode(pieces[0]) == pieces[0].encode(codec, "replace")


def test_high_surrogate_at_a_pieces_end_is_a_fault():
    encoder = codecs.getincrementalencoder("euc-jp-wuk")()
    with pytest.raises(UnicodeEncodeError) as caught:
        encoder.encode("a\ud83d")
    assert (caught.value.start, caught.value.end, caught.value.reason) == (1, 2, LONE)


def test_iterencode():
    assert b"".join(codecs.iterencode(["aIL-", "-41", "\ud83d", "\ude00"], "euc-jp-wuk-hex", "replace")) == (
        b"aIL--41??")


def test_stream_writer():
    stream = io.BytesIO()
    writer = codecs.getwriter("euc-jp-wuk-hex")(stream)
    writer.write("あIL-")
    writer.writelines(["-41", "N"])
    assert stream.getvalue() == b"\xa4\xa2IL--41N"
    writer.write("IL--41")
    assert stream.getvalue() == b"\xa4\xa2IL--41NA"
    writer.reset()
    writer.close()
    assert stream.closed


@pytest.mark.parametrize("codec", CODECS)
def test_open_for_writing(tmp_path, codec):
    path = tmp_path / "out"
    text = "aあ漢①\n" * 5000
    with open(path, "w", encoding=codec, newline="") as f:
        for line in text.splitlines(keepends=True):
            f.write(line)
    assert path.read_bytes() == text.encode(codec)
    with open(path, encoding=codec, newline="") as f:
        assert f.read() == text
    with open(path, "w", encoding=codec, errors="replace") as f:
        f.write("a€b")
    assert path.read_bytes() == "a?b".encode(codec)
    with open(path, "w", encoding=codec) as f, pytest.raises(UnicodeEncodeError):
        f.write("a€b")
    with open(path, "w+", encoding=codec) as f:  # a seek resets the encoder
        f.write("xyz")
        f.seek(0)
        f.write("あ")
    kana, ascii = "あ".encode(codec), "xyz".encode(codec)
    assert path.read_bytes() == kana + ascii[len(kana):]


# (the writes, the file's bytes): the file ends with every character, the
# start of a form included, since open() never says which write is the last.
OPEN_WRITES = [
    (["AI"], b"AI"),
    (["xN"], b"xN"),
    (["aIL--4"], b"aIL--4"),
    (["aIL--41"], b"aA"),
    (["aIL-", "-41"], b"aIL--41"),
]


@pytest.mark.parametrize("writes, expected", OPEN_WRITES)
def test_open_writes_every_character(tmp_path, writes, expected):
    path = tmp_path / "out"
    with open(path, "w", encoding="euc-jp-wuk-hex") as f:
        for text in writes:
            f.write(text)
    assert path.read_bytes() == expected
    with open(path, "w", encoding="euc-jp-wuk") as f, pytest.raises(UnicodeEncodeError):
        f.write("a\ud83d")  # a lone surrogate at the end is a fault, not dropped


# Generated text: characters both codecs encode alike, characters without a
# cell, lone surrogates, pairs the UTF-16 input joins, hex forms and their
# beginnings.


def encodes_as_euc_jp(character, cell):
    try:
        return character.encode("euc_jp") == cell
    except UnicodeEncodeError:
        return False


COMMON = [c for c, cell in CHOSEN.items() if encodes_as_euc_jp(c, cell)]
TEXT_PIECES = st.one_of(
    st.sampled_from(COMMON), st.sampled_from(COMMON),
    st.sampled_from(["€", "\xa0", "\x8e", "😀", "\ud800", "\udc80", "\udcff", "\ud83d\ude00", "\ud83d"]),
    st.sampled_from(["IL--41", "NI--A9", "IL--4", "NI-", "I", "N", "IL--G1", "NI--a9"]),
)
TEXTS = st.lists(TEXT_PIECES, max_size=40).map("".join)
ERRORS = ["strict", "replace", "ignore", "backslashreplace", "surrogateescape", "wuk_enc_mark"]


def outcome(f):
    try:
        return f()
    except UnicodeEncodeError as e:
        return (e.start, e.end, e.reason)


@given(st.lists(st.sampled_from(COMMON), max_size=60).map("".join))
def test_as_euc_jp(text):
    assert text.encode("euc-jp-wuk") == text.encode("euc_jp")


# Pieces of text, most of them cut inside a form or a surrogate pair.
HALVES = [("IL-", "-41"), ("NI--A", "9"), ("N", "I--FF"), ("\ud83d", "\ude00"), ("", "")]


def cut_between(parts):
    pieces = [""]
    for text, (end, start) in parts:
        pieces[-1] += text + end
        pieces.append(start)
    return pieces


PIECES_OF_TEXT = st.lists(st.tuples(TEXTS, st.sampled_from(HALVES)), max_size=4).map(cut_between)


@given(PIECES_OF_TEXT, st.sampled_from(CODECS), st.sampled_from(ERRORS))
def test_pieces_each_whole(pieces, codec, errors):
    # The incremental encoder gives each piece's own encoding, its faults
    # placed in the piece.
    encoder = codecs.getincrementalencoder(codec)(errors)
    alone = outcome(lambda: b"".join(piece.encode(codec, errors) for piece in pieces))
    pieced = outcome(lambda: b"".join(encoder.encode(piece) for piece in pieces) + encoder.encode("", final=True))
    assert pieced == alone


@given(TEXTS, st.integers(2, 9), st.sampled_from(CODECS), st.sampled_from(ERRORS))
def test_workers_as_one(text, jobs, codec, errors):
    encoder = codecs.lookup(codec).encode
    assert outcome(lambda: encoder.encode(text, errors, True, jobs)) == outcome(
        lambda: encoder.encode(text, errors, True, 1))


@given(TEXTS, st.sampled_from(CODECS), st.sampled_from(ERRORS))
def test_ascii_path_as_the_module(text, codec, errors):
    # ASCII is copied to the text without the module, which plain takes it through.
    encoder = codecs.lookup(codec).encode
    for piece in (text, text + "abc" * 20 + text, "x" * 40 + text):
        assert outcome(lambda: encoder.encode(piece, errors)) == outcome(
            lambda: encoder.encode(piece, errors, True, 1, True))


def wrapped(name):
    handler = codecs.lookup_error(name)
    codecs.register_error("wuk_enc_as_" + name, lambda exc: handler(exc))
    return "wuk_enc_as_" + name


@given(TEXTS, st.sampled_from(CODECS), st.sampled_from(["replace", "ignore"]))
def test_own_handlers_as_pythons(text, codec, errors):
    # "replace" and "ignore" are done without calling Python's handlers.
    assert text.encode(codec, errors) == text.encode(codec, wrapped(errors))


# Bytes made of cells chosen for their characters, with planted faults:
# illegal bytes, cells without a character, an incomplete character.
FAULTS = [b"\xa0", b"\xff", b"\xa9\xa1", b"\xaa\xfe", b"\x8f\xa1\xa1", b"\x8e\xe0", b"\xa4A", b"\x8e"]
PLANTED = st.lists(st.one_of(st.sampled_from(CANONICAL), st.sampled_from(CANONICAL), st.sampled_from(FAULTS)),
                   max_size=40).map(b"".join)


@given(PLANTED, st.sampled_from([b"", b"\xa4", b"\x8f\xa1"]))
def test_surrogateescape_gives_the_bytes_back(data, tail):
    data += tail
    assert data.decode("euc-jp-wuk", "surrogateescape").encode("euc-jp-wuk", "surrogateescape") == data


# Form texts in the bytes, and a tail cut by the end, come back too.
FORM_TEXTS = [b"IL--41", b"NI--A9", b"IL--4", b"NI--FF", b"I", b"N"]
CUT_TAILS = [b"", b"", b"\xa4", b"\x8f", b"\x8f\xa1", b"\x8e"]


@given(st.lists(st.one_of(PLANTED, st.sampled_from(FORM_TEXTS)), max_size=6).map(b"".join), st.sampled_from(CUT_TAILS))
def test_hex_codec_gives_the_bytes_back(data, tail):
    data += tail
    assert data.decode("euc-jp-wuk-hex").encode("euc-jp-wuk-hex") == data
