#!/usr/bin/env python3
"""Writes the sample inputs of this directory and their expected UTF-16LE
outputs.

The expected outputs do not come from the module. EUC-JP text is converted
with glibc's iconv (EUC-JP-MS), one character at a time, with the seven
cells where the module keeps the JIS X 0208/0212 values put back; cells
glibc rejects must be the ones listed as unmapped (U+FFFD). Error-policy
outputs are built here from the rules: IL--XX / NI--XX per byte, U+FFFD per
byte, nothing for discard.

Run from anywhere: python3 examples/make_samples.py
"""
import os
import struct
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))

# EUC-JP cells where glibc's EUC-JP-MS gives the Microsoft code point and
# the module the JIS one.
JIS_VALUES = {
    b"\xa1\xc1": 0x301C,  # WAVE DASH (glibc: U+FF5E)
    b"\xa1\xc2": 0x2016,  # DOUBLE VERTICAL LINE (U+2225)
    b"\xa1\xdd": 0x2212,  # MINUS SIGN (U+FF0D)
    b"\xa1\xf1": 0x00A2,  # CENT SIGN (U+FFE0)
    b"\xa1\xf2": 0x00A3,  # POUND SIGN (U+FFE1)
    b"\xa2\xcc": 0x00AC,  # NOT SIGN (U+FFE2)
    b"\x8f\xa2\xc3": 0x00A6,  # BROKEN BAR (U+FFE4)
}
# Cells with no identical Unicode character: the module writes U+FFFD.
UNMAPPED = {b"\xa9\xa1"}
REPLACEMENT = 0xFFFD


def split_eucjp(data):
    """The characters of EUC-JP text (the samples hold valid text only)."""
    chars, i = [], 0
    while i < len(data):
        b = data[i]
        n = 1 if b < 0x80 else 3 if b == 0x8F else 2
        chars.append(data[i:i + n])
        i += n
    assert i == len(data), "text ends inside a character"
    return chars


_glibc = {}


def glibc_unit(char):
    if char not in _glibc:
        r = subprocess.run(["iconv", "-f", "EUC-JP-MS", "-t", "UTF-16LE"], input=char, capture_output=True)
        _glibc[char] = struct.unpack("<H", r.stdout)[0] if r.returncode == 0 and len(r.stdout) == 2 else None
    return _glibc[char]


def expected_unit(char):
    """The UTF-16 unit of one character, and whether it is non-identical."""
    if char in JIS_VALUES:
        return JIS_VALUES[char], False
    unit = glibc_unit(char)
    if char in UNMAPPED:
        assert unit is None, f"glibc maps {char.hex()}; it is not an unmapped sample"
        return REPLACEMENT, True
    assert unit is not None, f"glibc rejects {char.hex()}"
    return unit, False


def process_code(char):
    """The eucJP process-code value of an EUC-JP character."""
    if len(char) == 1:
        return char[0]
    if char[0] == 0x8E:
        return 0x10000000 | (char[1] & 0x7F)
    if char[0] == 0x8F:
        return 0x20000000 | (char[1] & 0x7F) << 7 | (char[2] & 0x7F)
    return 0x30000000 | (char[0] & 0x7F) << 7 | (char[1] & 0x7F)


def utf16(units):
    return b"".join(struct.pack("<H", u) for u in units)


def ascii16(text):
    return utf16(ord(c) for c in text)


def hex_form(prefix, byte):
    return ascii16(f"{prefix}--{byte:02X}")


def value_bytes(value):
    return struct.pack("<I", value)


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


def text_sample(name, text):
    """Writes NAME.eucjp and NAME.utf16le; returns the non-identical count."""
    write(name + ".eucjp", text)
    units, count = [], 0
    for char in split_eucjp(text):
        unit, non_identical = expected_unit(char)
        units.append(unit)
        count += non_identical
    write(name + ".utf16le", utf16(units))
    return count


def euc(text):
    return text.encode("euc_jp")


def main():
    text_sample("kana_kanji",
                euc("日本語の文章：ひらがな、カタカナ、漢字。\n") +
                b"\xa1\xc1 wave dash, \xa1\xdd minus, \xa1\xf1 cent \xa1\xf2 pound \xa2\xcc not\n")
    text_sample("halfwidth_katakana",
                b"\x8e\xca\x8e\xdd\x8e\xb6\x8e\xb8 \x8e\xb6\x8e\xc0\x8e\xb6\x8e\xc5 (8E xx)\n")
    text_sample("jisx0212",
                b"\x8f\xb0\xa1\x8f\xb0\xa2 \x8f\xa2\xc3 broken bar, \x8f\xaa\xa2 (8F xx xx)\n")
    text_sample("vendor_rows",
                b"\xad\xa1\xad\xa2\xad\xa3\xad\xb4 circled, \xad\xb5\xad\xb6 roman, \xad\xc0 unit (row 13)\n"
                b"\x8f\xf3\xf3\x8f\xf3\xf4 small roman, \x8f\xf4\xa1 roman, \x8f\xf4\xae\x8f\xf4\xaf kanji"
                b" (IBM rows 83/84)\n")
    text_sample("user_defined",
                b"\xf5\xa1 \xfe\xfe \x8f\xf5\xa1 \x8f\xfe\xfe (Private Use Area)\n")

    # An unmapped cell between two letters, and what each non-identical
    # choice makes of it.
    unmapped = b"x\xa9\xa1y\n"
    assert text_sample("unmapped", unmapped) == 1
    # The forms spell the text's own bytes.
    forms = b"".join(hex_form("NI", b) for b in b"\xa9\xa1")
    write("unmapped.hex.utf16le", ascii16("x") + forms + ascii16("y\n"))
    write("unmapped.discard.utf16le", ascii16("xy\n"))

    # Process code with an illegal value (code set 0 with a high field),
    # and what each illegal-input choice makes of it.
    illegal = 0x40000080
    write("illegal.wchar", b"".join(value_bytes(v) for v in (ord("A"), illegal, ord("B"), ord("\n"))))
    bad = value_bytes(illegal)
    write("illegal.error.utf16le", ascii16("A"))  # converted before the error
    write("illegal.discard.utf16le", ascii16("AB\n"))
    write("illegal.hex.utf16le", ascii16("A") + b"".join(hex_form("IL", b) for b in bad) + ascii16("B\n"))
    write("illegal.replace.utf16le", ascii16("A") + utf16([REPLACEMENT] * len(bad)) + ascii16("B\n"))

    # Hex forms in process code, turned back into the raw bytes 0x41 and
    # 0xFE by --restore (the rest stays UTF-16LE).
    forms_in = "<IL--41|NI--FE>\n"
    write("restore.wchar", b"".join(value_bytes(ord(c)) for c in forms_in))
    write("restore.utf16le", ascii16("<") + b"\x41" + ascii16("|") + b"\xfe" + ascii16(">\n"))


if __name__ == "__main__":
    main()
