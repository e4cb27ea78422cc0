#!/usr/bin/env python3
"""Generate the two 94 x 94 kanji tables of the EUC-JP module, and the
reverse table of the modules from UTF-16LE.

Usage (from the repository root):

    python3 tools/gen_kanji_tables.py           # check, then write the tables
    python3 tools/gen_kanji_tables.py --check   # check, and fail if the
                                                # committed files differ

Writes module/tables/jisx0208_to_ucs2.cpp (code set 1),
module/tables/jisx0212_to_ucs2.cpp (code set 3), the same code set 1 by
fields (module/tables/jisx0208_fields_to_ucs2.cpp) and the reverse table
from_unicode/tables/ucs2_to_euc.cpp. Standard library only; it calls glibc's
iconv(3) in-process through ctypes.

Where the values come from
--------------------------
Every cell is read from glibc's EUC-JP-MS converter (EUC-JP-MS -> UTF-16LE),
one cell per call: code set 1 as bytes R+0xA0, K+0xA0, code set 3 as 0x8F
followed by those two bytes. A cell the converter rejects with EILSEQ has no
character and holds U+FFFD. Any other outcome (an irreversible conversion,
more or less than one UTF-16 unit, a surrogate, U+0000) stops the generator.

Fix-ups (FIXUPS below): seven cells where EUC-JP-MS gives the code page 932
form of a JIS character. The tables hold the JIS value instead, the same as
glibc's plain EUC-JP converter, so that the standard JIS X 0208 / JIS X 0212
characters decode as JIS defines them:

    JIS X 0208 0x2141  EUC-JP-MS U+FF5E  table U+301C  WAVE DASH
    JIS X 0208 0x2142  EUC-JP-MS U+2225  table U+2016  DOUBLE VERTICAL LINE
    JIS X 0208 0x215D  EUC-JP-MS U+FF0D  table U+2212  MINUS SIGN
    JIS X 0208 0x2171  EUC-JP-MS U+FFE0  table U+00A2  CENT SIGN
    JIS X 0208 0x2172  EUC-JP-MS U+FFE1  table U+00A3  POUND SIGN
    JIS X 0208 0x224C  EUC-JP-MS U+FFE2  table U+00AC  NOT SIGN
    JIS X 0212 0x2243  EUC-JP-MS U+FFE4  table U+00A6  BROKEN BAR

A fix-up is applied only if the converter gives exactly the value listed;
anything else stops the generator. No other cell is altered.

Cross-checks against independent converters (all must hold before writing)
--------------------------------------------------------------------------
* glibc EUC-JP: equal to the table in every cell of rows 1-84 of both sets,
  except JIS X 0208 row 13 and JIS X 0212 0x7373-0x747E, where EUC-JP has no
  character. That covers all standard cells, including the seven fix-ups.
* glibc CP932, through each cell's Shift-JIS code:
  - JIS X 0208 rows 1-84 (row 13 included) equal the table except at the six
    JIS X 0208 fix-ups, where CP932 gives the EUC-JP-MS value;
  - JIS X 0212 0x7373-0x747E hold the IBM extensions (Shift-JIS 0xFA40-0xFC4B)
    in code page order, less the ideographs the standard JIS X 0212 cells
    already hold and less U+FFE2, U+FFE4 and U+2235, which have standard
    cells of their own;
  - the user-defined rows 85-94 of JIS X 0208 then of JIS X 0212 hold, in
    order, what CP932 gives to Shift-JIS 0xF040-0xF9FC.
* The per-row character counts below, the totals 7902 and 7113, and the
  user-defined area U+E000 + n (JIS X 0208) and U+E3AC + n (JIS X 0212).

The reverse table
-----------------
For every UCS-2 value, the euc_code of the cell the forward tables decode to
it: code set 0 and code set 2 as module/tables/jisx0201_to_ucs2.cpp holds
them (read from that file), code sets 1 and 3 as generated here, and the
8-bit values 0x80-0xFF, which decode to U+0080-U+00FF. Where several cells
decode to one character, the first in this order is chosen: code set 0, then
code set 1 (JIS X 0208 with NEC row 13 and every vendor and user-defined
row), then code set 2, then code set 3 (JIS X 0212 with the IBM extension
rows), then the 8-bit value; within a code set the lowest cell. A value no
cell decodes to holds 0xFFFF. Two levels: a page number for each high byte
(page 0 all 0xFFFF) and the distinct pages of 256 values.
"""

import ctypes
import errno
import sys
import unicodedata
from pathlib import Path

ROWS = CELLS = 94
NO_CHARACTER = 0xFFFD

# (code set, JIS code) -> (EUC-JP-MS value, table value)
FIXUPS = {
    (1, 0x2141): (0xFF5E, 0x301C),
    (1, 0x2142): (0x2225, 0x2016),
    (1, 0x215D): (0xFF0D, 0x2212),
    (1, 0x2171): (0xFFE0, 0x00A2),
    (1, 0x2172): (0xFFE1, 0x00A3),
    (1, 0x224C): (0xFFE2, 0x00AC),
    (3, 0x2243): (0xFFE4, 0x00A6),
}

# Cells with a character, as (first row, last row, count per row).
ROW_COUNTS = {
    1: [(1, 1, 94), (2, 2, 53), (3, 3, 62), (4, 4, 83), (5, 5, 86), (6, 6, 48),
        (7, 7, 66), (8, 8, 32), (9, 12, 0), (13, 13, 83), (14, 15, 0),
        (16, 46, 94), (47, 47, 51), (48, 83, 94), (84, 84, 6), (85, 94, 94)],
    3: [(1, 1, 0), (2, 2, 21), (3, 5, 0), (6, 6, 21), (7, 7, 26), (8, 8, 0),
        (9, 9, 27), (10, 10, 86), (11, 11, 85), (12, 15, 0), (16, 76, 94),
        (77, 77, 67), (78, 82, 0), (83, 83, 12), (84, 94, 94)],
}
TOTALS = {1: 7902, 3: 7113}
UDA_FIRST = {1: 0xE000, 3: 0xE3AC}
UDA_ROWS = range(85, 95)
IBM_FIRST, IBM_LAST = (83 - 1) * CELLS + (83 - 1), (84 - 1) * CELLS + (94 - 1)

OUTPUT = {
    1: ("module/tables/jisx0208_to_ucs2.cpp", "_wuk_tbl_jisx0208_to_ucs2", "JIS X 0208 (EUC-JP code set 1)"),
    3: ("module/tables/jisx0212_to_ucs2.cpp", "_wuk_tbl_jisx0212_to_ucs2", "JIS X 0212 (EUC-JP code set 3)"),
}


class Refusal(Exception):
    pass


_libc = ctypes.CDLL("libc.so.6", use_errno=True)
_libc.iconv_open.restype = ctypes.c_void_p
_libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
_libc.iconv.restype = ctypes.c_size_t
_libc.iconv.argtypes = [ctypes.c_void_p,
                        ctypes.POINTER(ctypes.c_char_p), ctypes.POINTER(ctypes.c_size_t),
                        ctypes.POINTER(ctypes.c_char_p), ctypes.POINTER(ctypes.c_size_t)]
_libc.iconv_close.argtypes = [ctypes.c_void_p]
_FAILED = ctypes.c_size_t(-1).value


class Converter:
    """One glibc iconv descriptor from `name` to UTF-16LE, used a code at a time."""

    def __init__(self, name):
        self.name = name
        cd = _libc.iconv_open(b"UTF-16LE", name.encode())
        if cd is None or cd == ctypes.c_void_p(-1).value:
            raise Refusal(f"iconv_open(UTF-16LE, {name}) failed: {errno.errorcode.get(ctypes.get_errno())}")
        self.cd = cd

    def decode(self, code):
        """The one UCS-2 value of `code`, or U+FFFD if the converter rejects it."""
        _libc.iconv(self.cd, None, None, None, None)
        inbuf = ctypes.create_string_buffer(code, len(code))
        outbuf = ctypes.create_string_buffer(8)
        inp, outp = ctypes.cast(inbuf, ctypes.c_char_p), ctypes.cast(outbuf, ctypes.c_char_p)
        inleft, outleft = ctypes.c_size_t(len(code)), ctypes.c_size_t(len(outbuf))
        ctypes.set_errno(0)
        ret = _libc.iconv(self.cd, ctypes.byref(inp), ctypes.byref(inleft),
                          ctypes.byref(outp), ctypes.byref(outleft))
        err = ctypes.get_errno()
        out = outbuf.raw[:len(outbuf) - outleft.value]
        if ret == _FAILED and err == errno.EILSEQ and not out:
            return NO_CHARACTER
        if ret == 0 and inleft.value == 0 and len(out) == 2:
            value = int.from_bytes(out, "little")
            if value != 0 and not 0xD800 <= value <= 0xDFFF:
                return value
        raise Refusal(f"{self.name} {code.hex().upper()}: unexpected result "
                      f"(ret {ret if ret != _FAILED else -1}, errno {errno.errorcode.get(err, err)}, "
                      f"{inleft.value} bytes left, output {out.hex() or 'none'})")


def euc_code(code_set, row, cell):
    return (b"\x8f" if code_set == 3 else b"") + bytes([row + 0xA0, cell + 0xA0])


def sjis_code(row, cell):
    """Shift-JIS code of JIS X 0208 row 1-94, cell 1-94."""
    lead = (row + 1) // 2 + (0x80 if row <= 62 else 0xC0)
    if row % 2:
        trail = cell + 0x3F + (1 if cell >= 64 else 0)
    else:
        trail = cell + 0x9E
    return bytes([lead, trail])


def cell_name(code_set, index):
    row, cell = divmod(index, CELLS)
    return f"{'JIS X 0208' if code_set == 1 else 'JIS X 0212'} row {row + 1} cell {cell + 1} " \
           f"(0x{row + 0x21:02X}{cell + 0x21:02X})"


def index_of(row, cell):
    return (row - 1) * CELLS + (cell - 1)


def derive(code_set, eucjp_ms):
    """The table of one code set: EUC-JP-MS with the fix-ups applied."""
    table = [eucjp_ms.decode(euc_code(code_set, r, c))
             for r in range(1, ROWS + 1) for c in range(1, CELLS + 1)]
    for (cs, jis), (converter_value, table_value) in FIXUPS.items():
        if cs != code_set:
            continue
        i = index_of((jis >> 8) - 0x20, (jis & 0xFF) - 0x20)
        if table[i] != converter_value:
            raise Refusal(f"fix-up of {cell_name(cs, i)}: EUC-JP-MS gives U+{table[i]:04X}, "
                          f"expected U+{converter_value:04X}")
        table[i] = table_value
    return table


def expect_equal(what, code_set, got, want, indices):
    bad = [i for i in indices if got[i] != want[i]]
    if bad:
        lines = [f"  {cell_name(code_set, i)}: table U+{got[i]:04X}, {what} U+{want[i]:04X}" for i in bad[:20]]
        raise Refusal(f"{len(bad)} cells differ from {what}:\n" + "\n".join(lines))


def check_counts(code_set, table):
    for first, last, count in ROW_COUNTS[code_set]:
        for row in range(first, last + 1):
            got = sum(v != NO_CHARACTER for v in table[index_of(row, 1):index_of(row, 1) + CELLS])
            if got != count:
                raise Refusal(f"{OUTPUT[code_set][2]} row {row}: {got} characters, expected {count}")
    total = sum(v != NO_CHARACTER for v in table)
    if total != TOTALS[code_set]:
        raise Refusal(f"{OUTPUT[code_set][2]}: {total} characters, expected {TOTALS[code_set]}")
    uda = table[index_of(UDA_ROWS[0], 1):]
    if uda != list(range(UDA_FIRST[code_set], UDA_FIRST[code_set] + len(uda))):
        raise Refusal(f"{OUTPUT[code_set][2]}: rows 85-94 are not U+{UDA_FIRST[code_set]:04X} onward")


def cross_check(t0208, t0212):
    eucjp = Converter("EUC-JP")
    cp932 = Converter("CP932")
    standard_rows = range(index_of(1, 1), index_of(85, 1))

    # Plain EUC-JP: every standard cell of both sets.
    e0208 = [eucjp.decode(euc_code(1, r, c)) for r in range(1, 95) for c in range(1, 95)]
    e0212 = [eucjp.decode(euc_code(3, r, c)) for r in range(1, 95) for c in range(1, 95)]
    row13 = range(index_of(13, 1), index_of(14, 1))
    ibm = range(IBM_FIRST, IBM_LAST + 1)
    if any(e0208[i] != NO_CHARACTER for i in row13) or any(e0212[i] != NO_CHARACTER for i in ibm):
        raise Refusal("EUC-JP has characters in JIS X 0208 row 13 or JIS X 0212 0x7373-0x747E")
    expect_equal("EUC-JP", 1, t0208, e0208, [i for i in standard_rows if i not in row13])
    expect_equal("EUC-JP", 3, t0212, e0212, [i for i in standard_rows if i not in ibm])

    # CP932 over JIS X 0208 rows 1-84: same but for the six JIS fix-ups.
    c0208 = [cp932.decode(sjis_code(r, c)) for r in range(1, 85) for c in range(1, 95)]
    fixed = set()
    for (cs, jis), (converter_value, _) in FIXUPS.items():
        if cs == 1:
            i = index_of((jis >> 8) - 0x20, (jis & 0xFF) - 0x20)
            fixed.add(i)
            if c0208[i] != converter_value:
                raise Refusal(f"CP932 gives U+{c0208[i]:04X} for {cell_name(1, i)}")
    expect_equal("CP932", 1, t0208, c0208, [i for i in standard_rows if i not in fixed])

    # CP932 IBM extensions, Shift-JIS 0xFA40-0xFC4B, in code page order.
    extensions = []
    for lead in range(0xFA, 0xFD):
        for trail in [*range(0x40, 0x7F), *range(0x80, 0xFD)]:
            if (lead, trail) <= (0xFC, 0x4B):
                extensions.append(cp932.decode(bytes([lead, trail])))
    if len(extensions) != 388 or NO_CHARACTER in extensions:
        raise Refusal(f"CP932 0xFA40-0xFC4B: {len(extensions)} codes, some without a character")
    standard_0212 = set(t0212[i] for i in standard_rows if i not in ibm)
    in_standard = [u for u in extensions
                   if u in standard_0212 and unicodedata.name(chr(u), "").startswith("CJK")]
    if len(in_standard) != 279:
        raise Refusal(f"{len(in_standard)} IBM extension ideographs in standard JIS X 0212 cells, expected 279")
    remaining = [u for u in extensions if u not in in_standard and u not in (0xFFE2, 0xFFE4, 0x2235)]
    if len(remaining) != len(ibm):
        raise Refusal(f"{len(remaining)} IBM extensions left for the {len(ibm)} cells 0x7373-0x747E")
    expect_equal("CP932 IBM extensions", 3, t0212, [None] * IBM_FIRST + remaining, ibm)

    # CP932 user-defined area, Shift-JIS 0xF040-0xF9FC.
    private = [cp932.decode(bytes([lead, trail]))
               for lead in range(0xF0, 0xFA) for trail in [*range(0x40, 0x7F), *range(0x80, 0xFD)]]
    ours = t0208[index_of(85, 1):] + t0212[index_of(85, 1):]
    if ours != private:
        raise Refusal("rows 85-94 differ from CP932 0xF040-0xF9FC")


def render(code_set, table):
    path, symbol, title = OUTPUT[code_set]
    lines = [
        "// Generated by tools/gen_kanji_tables.py: do not edit.",
        "// Regenerate from the repository root: python3 tools/gen_kanji_tables.py",
        "//",
        f"// {title} to UCS-2, 94 rows x 94 cells, row after row;",
        "// each line begins with the EUC-JP code of its first cell.",
        "// U+FFFD marks a cell without a character.",
        '#include "module/code_set_tables.h"',
        "",
        f"extern \"C\" const uint16_t {symbol}[94 * 94] = {{",
    ]
    for row in range(1, ROWS + 1):
        lines.append(f"    // row {row:02d}")
        values = table[index_of(row, 1):index_of(row, 1) + CELLS]
        for k in range(0, CELLS, 12):
            # Each line begins with the EUC-JP code of its first cell.
            first = euc_code(code_set, row, k + 1).hex().upper()
            lines.append(f"    /* 0x{first} */ " + " ".join(f"0x{v:04X}," for v in values[k:k + 12]))
    lines.append("};")
    return path, "\n".join(lines) + "\n"


FIELDS_OUTPUT = ("module/tables/jisx0208_fields_to_ucs2.cpp", "_wuk_tbl_jisx0208_fields_to_ucs2")


def render_fields(table):
    """JIS X 0208 by the two 7-bit fields of a process-code value: 128 x 128
    entries, U+FFFD outside the 94 x 94 cells, so that one read both checks
    the fields' ranges and maps the cell."""
    path, symbol = FIELDS_OUTPUT
    lines = [
        "// Generated by tools/gen_kanji_tables.py: do not edit.",
        "// Regenerate from the repository root: python3 tools/gen_kanji_tables.py",
        "//",
        "// JIS X 0208 (EUC-JP code set 1) to UCS-2 by the 7-bit fields of its two",
        "// bytes, first << 7 | second: 128 x 128 entries, the 94 x 94 cells at",
        "// 0x21-0x7E of each field; each line begins with the two fields of its",
        "// first entry. U+FFFD marks a cell without a character and every entry",
        "// outside the cells.",
        '#include "module/code_set_tables.h"',
        "",
        f"extern \"C\" const uint16_t {symbol}[128 * 128] = {{",
    ]
    for first in range(128):
        row = first - 0x20
        lines.append(f"    // first field 0x{first:02X}" + (f", row {row:02d}" if 1 <= row <= ROWS else ""))
        values = [table[index_of(row, second - 0x20)] if 1 <= row <= ROWS and 1 <= second - 0x20 <= CELLS
                  else NO_CHARACTER for second in range(128)]
        for k in range(0, 128, 16):
            lines.append(f"    /* {first:02X} {k:02X} */ " + " ".join(f"0x{v:04X}," for v in values[k:k + 16]))
    lines.append("};")
    return path, "\n".join(lines) + "\n"


REVERSE_OUTPUT = "from_unicode/tables/ucs2_to_euc.cpp"
SINGLE_BYTE_SOURCE = "module/tables/jisx0201_to_ucs2.cpp"
NO_CELL = 0xFFFF


def read_c_table(text, symbol, length):
    """The values of the C array `symbol` in a table source."""
    start = text.index(symbol)
    body = text[text.index("{", start) + 1:text.index("};", start)]
    body = "\n".join(line.split("//")[0] for line in body.splitlines())
    values = [int(v, 16) for v in body.replace(",", " ").split()]
    if len(values) != length:
        raise Refusal(f"{SINGLE_BYTE_SOURCE}: {symbol} has {len(values)} values, expected {length}")
    return values


def reverse_cells(roman, kana, t0208, t0212):
    """UCS-2 value -> euc_code of its chosen cell (the docstring's rule)."""
    chosen = {}
    kanji = lambda i, low_top: ((i // CELLS + 0xA1) << 8) | (i % CELLS + 0x21) | low_top

    def offer(u, euc):
        if u != NO_CHARACTER and u not in chosen:
            chosen[u] = euc

    for b, u in enumerate(roman):
        offer(u, b)
    for i, u in enumerate(t0208):
        offer(u, kanji(i, 0x80))
    for i, u in enumerate(kana):
        offer(u, 0xA1 + i)
    for i, u in enumerate(t0212):
        offer(u, kanji(i, 0x00))
    for b in range(0x80, 0x100):
        offer(b, 0x1000 | b)
    return chosen


def render_reverse(chosen):
    flat = [chosen.get(u, NO_CELL) for u in range(0x10000)]
    pages, index = [[NO_CELL] * 256], []
    for high in range(256):
        page = flat[high * 256:(high + 1) * 256]
        if page not in pages:
            pages.append(page)
        index.append(pages.index(page))
    if len(pages) > 256:
        raise Refusal(f"{len(pages)} distinct pages do not fit a byte's page numbers")
    lines = [
        "// Generated by tools/gen_kanji_tables.py: do not edit.",
        "// Regenerate from the repository root: python3 tools/gen_kanji_tables.py",
        "//",
        "// UCS-2 to the euc_code of the cell chosen for each value (the rule is",
        "// in the generator's docstring); 0xFFFF where no cell decodes to it.",
        "// A page number for each high byte, then the pages of 256 values by low",
        "// byte; page 0 has no cell.",
        '#include "from_unicode/ucs2_to_euc.h"',
        "",
        f"extern \"C\" const uint8_t _wuk_tbl_ucs2_to_euc_page[256] = {{",
    ]
    for k in range(0, 256, 16):
        lines.append(f"    /* {k:02X}xx */ " + " ".join(f"{v:3d}," for v in index[k:k + 16]))
    lines += ["};", "", f"extern \"C\" const uint16_t _wuk_tbl_ucs2_to_euc_cells[{len(pages)}][256] = {{"]
    for n, page in enumerate(pages):
        highs = [f"{h:02X}" for h in range(256) if index[h] == n]
        lines.append(f"    // page {n}: " + (", ".join(highs) + "xx" if n else "no cell"))
        lines.append("    {")
        for k in range(0, 256, 16):
            lines.append(f"        /* {k:02X} */ " + " ".join(f"0x{v:04X}," for v in page[k:k + 16]))
        lines.append("    },")
    lines.append("};")
    return REVERSE_OUTPUT, "\n".join(lines) + "\n"


def main(argv):
    check_only = argv[1:] == ["--check"]
    if argv[1:] and not check_only:
        print(__doc__.split("Where")[0].strip(), file=sys.stderr)
        return 2
    root = Path(__file__).resolve().parent.parent
    try:
        eucjp_ms = Converter("EUC-JP-MS")
        tables = {cs: derive(cs, eucjp_ms) for cs in (1, 3)}
        for cs, table in tables.items():
            check_counts(cs, table)
        cross_check(tables[1], tables[3])
        single = (root / SINGLE_BYTE_SOURCE).read_text()
        chosen = reverse_cells(read_c_table(single, "_wuk_tbl_jisx0201roman_to_ucs2", 128),
                               read_c_table(single, "_wuk_tbl_jisx0201kana_to_ucs2", 63), tables[1], tables[3])
    except Refusal as e:
        print(f"gen_kanji_tables: refusing to write: {e}", file=sys.stderr)
        return 1
    stale = []
    for path, text in [render(cs, table) for cs, table in tables.items()] + [render_fields(tables[1]),
                                                                         render_reverse(chosen)]:
        target = root / path
        if check_only:
            if not target.exists() or target.read_text() != text:
                stale.append(path)
        else:
            target.write_text(text)
            print(f"wrote {path}")
    if stale:
        print("gen_kanji_tables: out of date: " + ", ".join(stale), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
