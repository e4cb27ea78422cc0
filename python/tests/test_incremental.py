"""Input that arrives a piece at a time: the incremental decoder, the stream
reader, open() and io.TextIOWrapper, codecs.iterdecode. A character cut
between two pieces is carried over; final=True reports what is left."""

import codecs
import io

import pytest

import wuk_iconv

TEXT = b"a\xa4\xa2\x8f\xf3\xf3\x8e\xb1\xad\xa1b\n"  # aあⅰｱ①b
DECODED = "aあⅰｱ①b\n"


@pytest.mark.parametrize("errors", ["strict", "replace", "ignore", "surrogateescape"])
@pytest.mark.parametrize("codec", ["euc-jp-wuk", "euc-jp-wuk-hex"])
def test_every_cut(codec, errors):
    for cut in range(len(TEXT) + 1):
        decoder = codecs.getincrementaldecoder(codec)(errors)
        assert decoder.decode(TEXT[:cut]) + decoder.decode(TEXT[cut:], final=True) == DECODED, cut


# Form texts, whole and cut short, among characters and faults: the hex
# codec writes the first letter of each whole one as its form.
FORM_TEXTS = b"aIL--41\xa4\xa2NI--A9\xa0IL--IL-4NI--0\xa9\xa1IL--FFbNI"
CODECS = ["euc-jp-wuk", "euc-jp-wuk-hex", "wchar_t-eucjp"]


@pytest.mark.parametrize("codec", CODECS)
def test_form_texts_cut_anywhere(codec):
    whole = FORM_TEXTS.decode(codec, "replace")
    for cut in range(len(FORM_TEXTS) + 1):
        decoder = codecs.getincrementaldecoder(codec)("replace")
        assert decoder.decode(FORM_TEXTS[:cut]) + decoder.decode(FORM_TEXTS[cut:], final=True) == whole, cut
    decoder = codecs.getincrementaldecoder(codec)("replace")
    one_at_a_time = "".join(decoder.decode(FORM_TEXTS[i:i + 1]) for i in range(len(FORM_TEXTS)))
    assert one_at_a_time + decoder.decode(b"", final=True) == whole
    assert "".join(codecs.iterdecode([FORM_TEXTS[i:i + 4] for i in range(0, len(FORM_TEXTS), 4)], codec,
                                     "replace")) == whole


# (input, text, bytes held) for an input that is not the last: under the hex
# codec a possible start of a form text at its end is held.
HELD = [
    (b"aIL-", "a", b"IL-"),
    (b"aIL--4", "a", b"IL--4"),
    (b"aNI--A", "a", b"NI--A"),
    (b"aI", "a", b"I"),
    (b"IL--41", "NI--49L--41", b""),
    (b"aIL-x", "aIL-x", b""),
    (b"aIL--4a", "aIL--4a", b""),
    (b"\xa0I", "IL--A0", b"I"),
    (b"IL--IL", "IL--", b"IL"),
]


@pytest.mark.parametrize("data, text, held", HELD)
def test_hex_holds_form_start(data, text, held):
    decoder = codecs.getincrementaldecoder("euc-jp-wuk-hex")()
    assert decoder.decode(data) == text
    assert decoder.getstate() == (held, 0)
    other = codecs.getincrementaldecoder("euc-jp-wuk-hex")()
    other.setstate(decoder.getstate())
    assert text + other.decode(b"", final=True) == data.decode("euc-jp-wuk-hex")
    # A codec that writes no forms holds none.
    plain = codecs.getincrementaldecoder("euc-jp-wuk")("replace")
    plain.decode(data)
    assert plain.getstate() == (b"", 0)


@pytest.mark.parametrize("chunk", [1, 3, 5, 8192])
@pytest.mark.parametrize("reading", [lambda f: f.read(), lambda f: "".join(f),
                                     lambda f: "".join(iter(lambda: f.read(3), ""))], ids=["read", "lines", "read(3)"])
def test_hex_file_round_trip(tmp_path, chunk, reading):
    # 8192 bytes in, a form text is cut by the default chunk too.
    data = (FORM_TEXTS + b"\n") * 250
    path = tmp_path / "forms.eucjp"
    path.write_bytes(data)
    with open(path, encoding="euc-jp-wuk-hex", buffering=16, newline="") as f:
        f._CHUNK_SIZE = chunk
        text = reading(f)
    assert text.encode("euc-jp-wuk-hex") == data


@pytest.mark.parametrize("chunk", [1, 3, 5, 8192])
def test_hex_stream_reader_round_trip(chunk):
    data = (FORM_TEXTS + b"\n") * 250
    reader = codecs.getreader("euc-jp-wuk-hex")(io.BytesIO(data))
    assert "".join(iter(lambda: reader.read(chunk), "")).encode("euc-jp-wuk-hex") == data


@pytest.mark.parametrize("errors", ["strict", "replace", "ignore"])
def test_byte_at_a_time(errors):
    decoder = codecs.getincrementaldecoder("euc-jp-wuk")(errors)
    out = "".join(decoder.decode(TEXT[i:i + 1]) for i in range(len(TEXT)))
    assert out + decoder.decode(b"", final=True) == DECODED


# (codec, errors, expected) for "a" and a character cut after its first
# bytes, at the end of the input.
FINAL_TAIL = [
    ("euc-jp-wuk", "replace", "a\ufffd"),
    ("euc-jp-wuk", "ignore", "a"),
    ("euc-jp-wuk", "backslashreplace", "a\\x8f\\xf3"),
    ("euc-jp-wuk", "surrogateescape", "a\udc8f\udcf3"),
    ("euc-jp-wuk-hex", "strict", "aIL--8FIL--F3"),
    ("euc-jp-wuk-hex", "replace", "aIL--8FIL--F3"),
]


@pytest.mark.parametrize("codec, errors, expected", FINAL_TAIL)
def test_final_tail(codec, errors, expected):
    decoder = codecs.getincrementaldecoder(codec)(errors)
    assert decoder.decode(b"a\x8f\xf3") == "a"
    assert decoder.getstate() == (b"\x8f\xf3", 0)
    assert decoder.decode(b"", final=True) == expected[1:]
    reader = codecs.getreader(codec)(io.BytesIO(b"a\x8f\xf3"), errors)
    assert reader.read() == expected


def test_final_tail_strict():
    decoder = codecs.getincrementaldecoder("euc-jp-wuk")()
    assert decoder.decode(b"a\x8f") == "a"
    with pytest.raises(UnicodeDecodeError) as caught:
        decoder.decode(b"\xf3", final=True)
    e = caught.value
    assert (e.object, e.start, e.end, e.reason) == (b"\x8f\xf3", 0, 2, wuk_iconv.REASON_INCOMPLETE)


@pytest.mark.parametrize("errors", ["strict", "replace", "ignore", "backslashreplace"])
def test_process_code_cut(errors):
    decoder = codecs.getincrementaldecoder("wchar_t-eucjp")(errors)
    assert decoder.decode(b"A\0\0\0\x41\x1a") == "A"
    assert decoder.decode(b"\0\x30", final=True) == "漢"


def test_state_round_trip():
    decoder = codecs.getincrementaldecoder("euc-jp-wuk")()
    decoder.decode(b"\xa4")
    state = decoder.getstate()
    other = codecs.getincrementaldecoder("euc-jp-wuk")()
    other.setstate(state)
    assert other.decode(b"\xa2", final=True) == "あ"


def test_iterdecode():
    pieces = [TEXT[i:i + 3] for i in range(0, len(TEXT), 3)]
    assert "".join(codecs.iterdecode(pieces, "euc-jp-wuk")) == DECODED


def test_stream_reader():
    reader = codecs.getreader("euc-jp-wuk")(io.BytesIO(TEXT * 3))
    assert reader.read(2) == "aあ"
    assert reader.readline() == DECODED[2:]
    assert reader.read() == DECODED * 2


# A character cut by the end of the input is the errors handler's, as with
# euc_jp, through the stream reader and codecs.open, in every errors mode.
def reader(path, errors):
    return codecs.getreader("euc-jp-wuk")(io.BytesIO(path.read_bytes()), errors)


@pytest.mark.parametrize("errors", ["strict", "replace", "ignore", "backslashreplace", "surrogateescape"])
@pytest.mark.parametrize("tail", [b"\xa4", b"\x8f\xb0", b"\x8e"])
@pytest.mark.parametrize("reading", [
    lambda path, errors: reader(path, errors).read(),
    lambda path, errors: "".join(iter(lambda r=reader(path, errors): r.read(2), "")),
    lambda path, errors: "".join(reader(path, errors)),
    lambda path, errors: codecs.open(path, encoding="euc-jp-wuk", errors=errors).read(),
], ids=["read", "read(2)", "lines", "codecs.open"])
def test_stream_reader_end_of_input(tmp_path, reading, tail, errors):
    path = tmp_path / "cut.eucjp"
    data = b"abc\xa4\xa2" + tail
    path.write_bytes(data)
    if errors == "strict":
        with pytest.raises(UnicodeDecodeError, match="incomplete"):
            reading(path, errors)
    else:
        assert reading(path, errors) == data.decode("euc_jp", errors)


@pytest.mark.parametrize("chunk", [1, 2, 3, 7, 8192])
def test_text_io_wrapper(chunk):
    stream = io.TextIOWrapper(io.BytesIO(TEXT * 50), encoding="euc-jp-wuk")
    stream._CHUNK_SIZE = chunk
    assert stream.readline() == DECODED
    assert stream.read() == DECODED * 49


@pytest.mark.parametrize("codec, data", [("euc-jp-wuk", TEXT), ("euc-jp-wuk-hex", FORM_TEXTS)], ids=["text", "forms"])
def test_text_io_wrapper_tell_and_seek(codec, data):
    whole = (data * 4).decode(codec)
    for at in (3, 8, 20):
        stream = io.TextIOWrapper(io.BytesIO(data * 4), encoding=codec)
        stream._CHUNK_SIZE = 5
        stream.read(at)
        place = stream.tell()
        rest = stream.read()
        stream.seek(place)
        assert stream.read() == rest == whole[at:], at


def test_open(tmp_path):
    path = tmp_path / "text.eucjp"
    path.write_bytes(TEXT * 1000 + b"\xa0")
    with open(path, encoding="euc-jp-wuk", errors="replace") as f:
        assert f.read() == DECODED * 1000 + "\ufffd"
    with open(path, encoding="euc-jp-wuk") as f, pytest.raises(UnicodeDecodeError):
        f.read()
    with open(path, encoding="euc-jp-wuk", errors="surrogateescape", newline="") as f:
        lines = list(f)
    assert lines == [DECODED] * 1000 + ["\udca0"]
