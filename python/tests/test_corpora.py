"""The real texts: edict and the samples, decoded by the codecs, equal to
icvconv's output for the same options (the module's own result)."""

import io

import pytest

from conftest import EDICT, EXAMPLES, irreversible

SAMPLES = sorted(EXAMPLES.glob("*.eucjp"))
WCHAR_SAMPLES = sorted(EXAMPLES.glob("*.wchar"))

# (codec, errors, icvconv options)
MODES = [
    ("euc-jp-wuk", "replace", ["--illegal=replace"]),
    ("euc-jp-wuk", "ignore", ["-c"]),
    ("euc-jp-wuk-hex", "strict", ["--illegal=hex", "--non-identical=hex"]),
]


@pytest.mark.parametrize("path", SAMPLES, ids=lambda p: p.name)
@pytest.mark.parametrize("codec, errors, options", MODES)
def test_samples(icvconv, path, codec, errors, options):
    expected, status, message = icvconv.run(b"", *options, path=path)
    assert status == 0, message
    assert path.read_bytes().decode(codec, errors) == expected


@pytest.mark.parametrize("path", SAMPLES, ids=lambda p: p.name)
def test_samples_strict(icvconv, path):
    expected, status, message = icvconv.run(b"", "--stats", path=path)
    data = path.read_bytes()
    if irreversible(message):
        with pytest.raises(UnicodeDecodeError):
            data.decode("euc-jp-wuk")
    else:
        assert data.decode("euc-jp-wuk") == expected


@pytest.mark.parametrize("path", WCHAR_SAMPLES, ids=lambda p: p.name)
@pytest.mark.parametrize("errors, options", [("replace", ["--illegal=replace"]), ("ignore", ["-c"])])
def test_process_code_samples(icvconv, path, errors, options):
    expected, status, message = icvconv.run(b"", "--input=wchar", *options, path=path)
    assert status == 0, message
    assert path.read_bytes().decode("wchar_t-eucjp", errors) == expected


@pytest.fixture(scope="module")
def edict(icvconv):
    if not EDICT.exists():
        pytest.skip(f"{EDICT} is absent (Debian package edict)")
    expected, status, message = icvconv.run(b"", "-j", "1", path=EDICT)
    assert status == 0, message
    return EDICT.read_bytes(), expected


def test_edict(edict):
    data, expected = edict
    assert data.decode("euc-jp-wuk") == expected


def test_edict_through_open(edict):
    data, expected = edict
    with open(EDICT, encoding="euc-jp-wuk", newline="") as f:
        assert f.read() == expected


@pytest.mark.parametrize("chunk", [65536, 4099])
def test_edict_in_pieces(edict, chunk):
    data, expected = edict
    stream = io.TextIOWrapper(io.BufferedReader(io.FileIO(EDICT), chunk), encoding="euc-jp-wuk", newline="")
    stream._CHUNK_SIZE = chunk
    with stream:
        out = []
        while True:
            piece = stream.read(chunk)
            if not piece:
                break
            out.append(piece)
    assert "".join(out) == expected
