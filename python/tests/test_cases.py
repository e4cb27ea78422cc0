"""The codecs' results on short inputs, a table per concern: every codec
under every errors mode the module serves itself, Python's own handlers,
and the exact position and reason of a strict failure."""

import codecs
import tracemalloc

import pytest

import wuk_iconv
from wuk_iconv import _convert

ILLEGAL = wuk_iconv.REASON_ILLEGAL
INCOMPLETE = wuk_iconv.REASON_INCOMPLETE
UNMAPPED = wuk_iconv.REASON_UNMAPPED

# Inputs: ordinary characters of every code set, then each kind of fault.
KANA_KANJI = b"\xa4\xa2\xb4\xc1"  # あ漢
ROW13 = b"\xad\xa1"  # ① (NEC row 13)
IBM = b"\x8f\xf3\xf3"  # ⅰ (IBM extension of JIS X 0212)
USER = b"\xf5\xa1\x8f\xfe\xfe"  # U+E000, U+E757
KATAKANA = b"\x8e\xb1"  # ｱ
C1 = b"\x85"  # a lone C1 control
UNMAPPED_CELL = b"\xa9\xa1"  # no Unicode counterpart
UNMAPPED_HEX = "NI--A9NI--A1"  # the text's own bytes as hex forms

# (input, errors, expected) for euc-jp-wuk.
DECODED = [
    (KANA_KANJI + ROW13 + IBM + USER + KATAKANA + C1 + b"a\n", "strict", "あ漢①ⅰ\ue000\ue757ｱ\x85a\n"),
    (b"", "strict", ""),
    (b"\xa0", "replace", "\ufffd"),
    (b"a\xa0\xffb", "replace", "a\ufffd\ufffdb"),
    (b"\xa4A", "replace", "\ufffdA"),  # a lead byte without its trail
    (b"a" + UNMAPPED_CELL + b"b", "replace", "a\ufffdb"),
    (b"a\xa4", "replace", "a\ufffd"),  # an incomplete tail: one U+FFFD
    (b"a\x8f\xa1", "replace", "a\ufffd"),
    (b"a\xa0\xffb", "ignore", "ab"),
    (b"\xa4A", "ignore", "A"),
    (b"a" + UNMAPPED_CELL + b"b", "ignore", "ab"),
    (b"a\xa4", "ignore", "a"),
    (b"a\xa0b", "backslashreplace", "a\\xa0b"),
    (b"a" + UNMAPPED_CELL + b"b", "backslashreplace", "a\\xa9\\xa1b"),
    (b"a\x8f\xa1", "backslashreplace", "a\\x8f\\xa1"),
    (b"a\xa0b", "surrogateescape", "a\udca0b"),
    (b"a" + UNMAPPED_CELL + b"b", "surrogateescape", "a\udca9\udca1b"),
    (b"a\xa4", "surrogateescape", "a\udca4"),
    (b"a\xa0b", "surrogatepass", UnicodeDecodeError),  # no surrogate in the input
    (b"a\xa0b", "namereplace", TypeError),  # a handler for encoding only
]

# (codec, input, errors, expected) for the other two codecs.
OTHER_CODECS = [
    ("euc-jp-wuk-hex", b"a\xa0" + UNMAPPED_CELL + b"b", "strict", "aIL--A0" + UNMAPPED_HEX + "b"),
    ("euc-jp-wuk-hex", b"\xa4A", "strict", "IL--A4A"),
    # A tail cut by the end: the forms of its bytes, whatever the handler.
    ("euc-jp-wuk-hex", b"a\xa4", "strict", "aIL--A4"),
    ("euc-jp-wuk-hex", b"a\xa4", "replace", "aIL--A4"),
    ("euc-jp-wuk-hex", b"a\xa4", "ignore", "aIL--A4"),
    ("euc-jp-wuk-hex", b"a\xa4", "backslashreplace", "aIL--A4"),
    ("euc-jp-wuk-hex", b"ab\x8f\xa1", "strict", "abIL--8FIL--A1"),
    ("euc-jp-wuk-hex", b"IL--41\x8e", "strict", "NI--49L--41IL--8E"),
    # The first letter of a whole form text as its form, in a short input and a long one.
    ("euc-jp-wuk-hex", b"aIL--41NI--A9", "strict", "aNI--49L--41NI--4EI--A9"),
    ("euc-jp-wuk-hex", b"x" * 600 + b"IL--41", "strict", "x" * 600 + "NI--49L--41"),
    ("euc-jp-wuk-hex", b"IL--4", "strict", "IL--4"),
    ("wchar_t-eucjp", b"A\0\0\0\x80\0\0\x40B\0\0\0", "replace", "A" + "\ufffd" * 4 + "B"),  # one a byte
    ("wchar_t-eucjp", b"A\0\0\0\x80\0\0\x40B\0\0\0", "ignore", "AB"),
    ("wchar_t-eucjp", b"A\0\0\0\x80\0\0\x40B\0\0\0", "backslashreplace", "A\\x80\\x00\\x00\\x40B"),
    ("wchar_t-eucjp", b"A\0\0\0B\0", "ignore", "A"),
    ("wchar_t-eucjp", b"A\0\0\0B\0", "replace", "A\ufffd"),
    ("wchar_t-eucjp", b"A\0\0\0\x41\x1a\0\x30", "strict", "A漢"),  # B4 C1 as 0x30001A41
]

# (codec, input, start, end, reason) of a strict failure.
FAILURES = [
    ("euc-jp-wuk", b"ab\xa0cd", 2, 3, ILLEGAL),
    ("euc-jp-wuk", b"ab\xffcd", 2, 3, ILLEGAL),
    ("euc-jp-wuk", b"\xa4A", 0, 1, ILLEGAL),
    ("euc-jp-wuk", b"\x8e\x41", 0, 1, ILLEGAL),
    ("euc-jp-wuk", KANA_KANJI + UNMAPPED_CELL + b"x", 4, 6, UNMAPPED),
    ("euc-jp-wuk", b"x" * 1000 + UNMAPPED_CELL, 1000, 1002, UNMAPPED),
    ("euc-jp-wuk", UNMAPPED_CELL + b"\xa0", 0, 2, UNMAPPED),
    ("euc-jp-wuk", b"\xa0" + UNMAPPED_CELL, 0, 1, ILLEGAL),
    ("euc-jp-wuk", b"ab\xa4", 2, 3, INCOMPLETE),
    ("euc-jp-wuk", b"ab\x8f\xa1", 2, 4, INCOMPLETE),
    ("euc-jp-wuk", b"ab\x8e", 2, 3, INCOMPLETE),
    ("wchar_t-eucjp", b"A\0\0\0\x80\0\0\x40", 4, 8, wuk_iconv.REASON_ILLEGAL_VALUE),
    ("wchar_t-eucjp", b"A\0\0\0B\0", 4, 6, wuk_iconv.REASON_INCOMPLETE_VALUE),
]


@pytest.mark.parametrize("data, errors, expected", DECODED)
def test_euc_jp_wuk(data, errors, expected):
    if isinstance(expected, type):
        with pytest.raises(expected):
            data.decode("euc-jp-wuk", errors)
    else:
        assert data.decode("euc-jp-wuk", errors) == expected


@pytest.mark.parametrize("codec, data, errors, expected", OTHER_CODECS)
def test_other_codecs(codec, data, errors, expected):
    assert data.decode(codec, errors) == expected


@pytest.mark.parametrize("codec, data, start, end, reason", FAILURES)
def test_strict_failure(codec, data, start, end, reason):
    with pytest.raises(UnicodeDecodeError) as caught:
        data.decode(codec)
    e = caught.value
    assert (e.start, e.end, e.reason) == (start, end, reason)
    assert e.object == data
    assert e.encoding == codecs.lookup(codec).name


@pytest.mark.parametrize("name", ["euc-jp-wuk", "EUC-JP-WUK", "euc_jp_wuk", "Euc Jp Wuk", "EUC-JP-WUK-HEX",
                                  "wchar_t-eucJP", "WCHAR_T_EUCJP"])
def test_names(name):
    assert codecs.lookup(name).name in wuk_iconv.CODEC_NAMES


@pytest.mark.parametrize("name", ["euc-jp-wu", "euc-jp-wuk-replace", "wchar_t"])
def test_other_names_are_not_ours(name):
    with pytest.raises(LookupError):
        codecs.lookup(name)


@pytest.mark.parametrize("data_type", [bytes, bytearray, memoryview])
def test_bytes_like(data_type):
    assert codecs.decode(data_type(b"a\xa4\xa2"), "euc-jp-wuk") == "aあ"


# Objects without the buffer protocol: refused as euc_jp refuses them, not
# made into bytes (an int into that many NULs, a list into its values).
@pytest.mark.parametrize("data", [5, 10**8, [0xa4, 0xa2], "あ", None, 1.5])
@pytest.mark.parametrize("codec", wuk_iconv.CODEC_NAMES)
def test_non_bytes_refused(codec, data):
    with pytest.raises(TypeError):
        codecs.decode(data, "euc_jp")
    with pytest.raises(TypeError, match="bytes-like object is required"):
        codecs.decode(data, codec)
    with pytest.raises(TypeError):
        codecs.getincrementaldecoder(codec)().decode(data)


def test_convert_takes_only_the_codecs_flags():
    # The restoring flags write raw bytes, which are no UTF-16 units: every
    # bit no codec uses is refused.
    used = (_convert.FLAG_REPLACE_INVALID | _convert.FLAG_ILLEGAL_DISCARD | _convert.FLAG_ILLEGAL_REPLACE_HEX
            | _convert.FLAG_NON_IDENTICAL_DISCARD | _convert.FLAG_NON_IDENTICAL_REPLACE_HEX)
    data = b"IL--41NI--A9\xa4\xa2"
    for bit in range(32):
        flag = 1 << bit
        if flag & used:
            assert _convert.convert(data, 0, len(data), _convert.INPUT_TEXT, flag)[1] == _convert.CONVERTED
        else:
            with pytest.raises(ValueError):
                _convert.convert(data, 0, len(data), _convert.INPUT_TEXT, flag)


# The str is built at its own kind as the units come: no more memory than
# euc_jp takes for the same text (ASCII: one byte a character, never a
# two-byte str first). Python's allocations are counted, the str's among them.
@pytest.mark.parametrize("data", [b"a" * (8 << 20), "あいう漢字".encode("euc_jp") * (1 << 20),
                                  b"abc" + "あいう漢字".encode("euc_jp") * (1 << 20)])
def test_peak_no_higher_than_euc_jp(data):
    peaks = {}
    for codec in ("euc_jp", "euc-jp-wuk"):
        tracemalloc.start()
        text = data.decode(codec)
        peaks[codec] = tracemalloc.get_traced_memory()[1]
        tracemalloc.stop()
        assert len(text) > 0
        del text
    assert peaks["euc-jp-wuk"] <= peaks["euc_jp"] * 1.01, peaks


def test_module_path():
    assert wuk_iconv.module_path().endswith(wuk_iconv.MODULE_FILE)
