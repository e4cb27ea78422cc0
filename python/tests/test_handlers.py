"""Error handlers registered by the user: each gets the exception with the
fault's place and reason, its replacement and resume position are honoured,
and a handler that breaks the protocol gets a clear error, never a crash."""

import codecs

import pytest

import wuk_iconv

SEEN = []


def record(exc):
    SEEN.append((exc.encoding, exc.object, exc.start, exc.end, exc.reason))
    return "<%s>" % exc.object[exc.start:exc.end].hex(), exc.end


def skip_two(exc):
    return "?", exc.end + 1  # resumes past the next byte too


def back_to_start(exc):
    # Resumes from a position counted from the end.
    return "[%d]" % exc.start, exc.end - len(exc.object)


def restart_once(exc):
    # A handler may resume before the fault; this one does so once.
    if not hasattr(restart_once, "done"):
        restart_once.done = True
        return "", 0
    return "!", exc.end


MALFORMED = {
    "wuk_test_not_tuple": lambda exc: "x",
    "wuk_test_short_tuple": lambda exc: ("x",),
    "wuk_test_not_str": lambda exc: (b"x", exc.end),
    "wuk_test_not_int": lambda exc: ("x", "1"),
    "wuk_test_float": lambda exc: ("x", 1.0),
    "wuk_test_past_end": lambda exc: ("x", len(exc.object) + 1),
    "wuk_test_before_start": lambda exc: ("x", -len(exc.object) - 1),
    "wuk_test_raises": lambda exc: (_ for _ in ()).throw(ValueError("handler failed")),
}

for name, handler in [("wuk_test_record", record), ("wuk_test_skip_two", skip_two),
                      ("wuk_test_back", back_to_start), ("wuk_test_restart", restart_once),
                      *MALFORMED.items()]:
    codecs.register_error(name, handler)

# (codec, input, handler, expected)
CASES = [
    ("euc-jp-wuk", b"a\xa0b\xa9\xa1c\xa4", "wuk_test_record", "a<a0>b<a9a1>c<a4>"),
    ("euc-jp-wuk", b"a\xa0bc", "wuk_test_skip_two", "a?c"),
    ("euc-jp-wuk", b"a\xa0", "wuk_test_skip_two", None),  # resumes past the end: IndexError
    ("euc-jp-wuk", b"a\xa0b\xffc", "wuk_test_back", "a[1]b[3]c"),
    ("euc-jp-wuk-hex", b"a\xa0\x8f\xa1", "wuk_test_record", "aIL--A0IL--8FIL--A1"),  # no fault left
    ("wchar_t-eucjp", b"A\0\0\0\x80\0\0\x40B\0", "wuk_test_record", "A<80000040><4200>"),
]


@pytest.mark.parametrize("codec, data, handler, expected", CASES)
def test_handler_result(codec, data, handler, expected):
    if expected is None:
        with pytest.raises(IndexError):
            data.decode(codec, handler)
    else:
        assert data.decode(codec, handler) == expected


def test_handler_sees_each_fault():
    SEEN.clear()
    data = b"a\xa0b\xa9\xa1c\xa4"
    data.decode("euc-jp-wuk", "wuk_test_record")
    assert SEEN == [
        ("euc-jp-wuk", data, 1, 2, wuk_iconv.REASON_ILLEGAL),
        ("euc-jp-wuk", data, 3, 5, wuk_iconv.REASON_UNMAPPED),
        ("euc-jp-wuk", data, 6, 7, wuk_iconv.REASON_INCOMPLETE),
    ]


def test_handler_may_resume_before_the_fault():
    assert b"ab\xa0c".decode("euc-jp-wuk", "wuk_test_restart") == "abab!c"


@pytest.mark.parametrize("name, error", [
    ("wuk_test_not_tuple", TypeError),
    ("wuk_test_short_tuple", TypeError),
    ("wuk_test_not_str", TypeError),
    ("wuk_test_not_int", TypeError),
    ("wuk_test_float", TypeError),
    ("wuk_test_past_end", IndexError),
    ("wuk_test_before_start", IndexError),
    ("wuk_test_raises", ValueError),
])
@pytest.mark.parametrize("codec, data", [("euc-jp-wuk", b"a\xa0b"), ("euc-jp-wuk", b"a\xa9\xa1"),
                                         ("euc-jp-wuk", b"a\xa4"), ("wchar_t-eucjp", b"\x80\0\0\x40")])
def test_malformed_handler(name, error, codec, data):
    with pytest.raises(error):
        data.decode(codec, name)
    # The same through the incremental decoder, whose state stays usable.
    decoder = codecs.getincrementaldecoder(codec)(name)
    with pytest.raises(error):
        decoder.decode(data, final=True)
    decoder.reset()
    assert decoder.decode(b"", final=True) == ""


def test_unknown_handler():
    with pytest.raises(LookupError):
        b"a\xa0".decode("euc-jp-wuk", "no-such-handler")
    # Input without a fault never looks the handler up, as with Python's codecs.
    assert b"a".decode("euc-jp-wuk", "no-such-handler") == "a"


@pytest.mark.parametrize("gap", [1, 255, 256, 257, 3 * 256 + 1, 4095, 4096, 4097, 3 * 4096 + 1, 40000])
@pytest.mark.parametrize("character, text", [(b"\xa4\xa2", "あ"), (b"\x8f\xf3\xf3", "ⅰ"), (b"a", "a")])
def test_faults_far_apart(gap, character, text):
    # After a fault the conversion resumes in runs of growing length, whose
    # ends fall inside characters; each is completed by the next run.
    count = gap // len(character) + 1
    data = b"\xa0" + character * count + b"\xa9\xa1" + character * count + b"\xa0" + character * count
    expected = "\udca0" + text * count + "\udca9\udca1" + text * count + "\udca0" + text * count
    assert data.decode("euc-jp-wuk", "surrogateescape") == expected
    SEEN.clear()
    (data + b"\xa4").decode("euc-jp-wuk", "wuk_test_record")
    second = 1 + count * len(character)
    third = second + 2 + count * len(character)
    assert [(s[2], s[3], s[4]) for s in SEEN] == [
        (0, 1, wuk_iconv.REASON_ILLEGAL), (second, second + 2, wuk_iconv.REASON_UNMAPPED),
        (third, third + 1, wuk_iconv.REASON_ILLEGAL), (len(data), len(data) + 1, wuk_iconv.REASON_INCOMPLETE)]
