#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/.

Each seed is one small input in its target's format (see the comment at the
top of each *_fuzzer.cpp). Together they cover every code set, the illegal
values, the hex forms, the tails and the NULs, under the flag words that
select each branch of the error policy. Run it again after changing a
format; the output is deterministic.
"""
import os
import shutil
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

KEEP_NUL, REPLACE_INVALID = 0x0001, 0x0002
ILLEGAL_DISCARD, ILLEGAL_HEX, ILLEGAL_RESTORE = 0x0100, 0x0200, 0x0400
NI_DISCARD, NI_HEX, NI_RESTORE, NI_TRANSLIT = 0x0800, 0x1000, 0x2000, 0x4000


def u8(v): return struct.pack('<B', v & 0xFF)
def u16(v): return struct.pack('<H', v & 0xFFFF)
def u32(v): return struct.pack('<I', v & 0xFFFFFFFF)
def units(*values): return b''.join(u32(v) for v in values)


def cs1(row, cell): return 0x30000000 | (row & 0x7F) << 7 | (cell & 0x7F)  # JIS X 0208
def cs2(byte): return 0x10000000 | (byte & 0x7F)                          # katakana
def cs3(row, cell): return 0x20000000 | (row & 0x7F) << 7 | (cell & 0x7F)  # JIS X 0212
def hex_form(prefix, byte): return units(*(ord(c) for c in prefix + '--' + '%02X' % byte))


# eucJP process-code texts, named.
TEXTS = {
    'ascii': units(*b'Hello'),
    'nul-inside': units(0x41, 0, 0x42),
    'nul-first': units(0, 0x41),
    'ignored-bits-nul': units(0x41, 0x40000000, 0x42),
    'ignored-bits-ascii': units(0x40000041, 0x0FE00042),
    'del-and-controls': units(0x7F, 0x0A, 0x1B),
    'eight-bit': units(0x80, 0xA4, 0xFF),
    'eight-bit-stray-bit': units(0x40000080),
    'kana': units(cs2(0xA1), cs2(0xB1), cs2(0xDF)),
    'kana-unmapped': units(cs2(0xE0), cs2(0xFE)),
    'jisx0208': units(cs1(0xA4, 0xA2), cs1(0xB0, 0xA1), cs1(0xA1, 0xA1), cs1(0xFE, 0xFE)),
    'jisx0208-unmapped': units(cs1(0xA9, 0xA1), cs1(0xAF, 0xFE)),
    'jisx0212': units(cs3(0xB0, 0xA1), cs3(0xA2, 0xAF), cs3(0xED, 0xE3)),
    'jisx0212-unmapped': units(cs3(0xA1, 0xA1), cs3(0xFE, 0xFE)),
    'all-sets': units(0x41, 0xA4, cs2(0xB1), cs1(0xA4, 0xA2), cs3(0xB0, 0xA1), 0x42),
    'illegal-high-field': units(0x41, 0x00004000, 0x42),
    'illegal-cs1-range': units(cs1(0xA0, 0xA1), cs1(0xA1, 0xFF)),
    'illegal-cs2-middle': units(0x10000000 | 0x21 << 7 | 0x21),
    'illegal-cs0-middle': units(0x100, 0x41),
    'illegal-all-ones': units(0xFFFFFFFF),
    'hex-il': hex_form('IL', 0x41) + units(0x42),
    'hex-ni': units(0x41) + hex_form('NI', 0xA4),
    'hex-lower-digit': units(*(ord(c) for c in 'IL--4a')),
    'hex-short': units(*(ord(c) for c in 'IL--4')),
    'hex-bad-prefix': units(*(ord(c) for c in 'IX--41')),
    'tail-1': units(0x41) + b'\x42',
    'tail-2': units(0x41) + b'\x42\x00',
    'tail-3': units(cs1(0xA4, 0xA2)) + b'\x42\x00\x00',
    'tail-only': b'\x41',
    'empty': b'',
}

FLAG_WORDS = {
    'report': 0,
    'replace': REPLACE_INVALID,
    'discard': ILLEGAL_DISCARD,
    'illegal-hex': ILLEGAL_HEX,
    'illegal-hex-replace': ILLEGAL_HEX | REPLACE_INVALID,
    'ni-discard': NI_DISCARD,
    'ni-hex': NI_HEX,
    'ni-translit': NI_TRANSLIT,
    'replace-ni-hex': REPLACE_INVALID | NI_HEX,
    'replace-ni-discard': REPLACE_INVALID | NI_DISCARD,
    'restore': ILLEGAL_RESTORE | NI_RESTORE,
    'restore-il': ILLEGAL_RESTORE,
    'everything': 0x7F03,
    'undefined-bits': 0xFFFF80FC,
}


def iconv_seed(flags, text, setup=0, replacement=0xFFFD, request=0, arg=0, rooms=(), cuts=()):
    counts = len(rooms) | len(cuts) << 4
    return (u32(flags) + u8(setup) + u32(replacement) + u8(request) + u32(arg) + u8(counts) +
            b''.join(u8(r) for r in rooms) + b''.join(u16(c) for c in cuts) + text)


def iconv_corpus():
    seeds = {}
    for tname, text in TEXTS.items():
        seeds['report-' + tname] = iconv_seed(0, text)
    policy_texts = ['all-sets', 'illegal-high-field', 'jisx0208-unmapped', 'kana-unmapped', 'tail-3', 'hex-il']
    for fname, flags in FLAG_WORDS.items():
        for tname in policy_texts:
            seeds[fname + '-' + tname] = iconv_seed(flags, TEXTS[tname])
    # Output room split at every awkward place; input split inside units.
    seeds['rooms-split'] = iconv_seed(ILLEGAL_HEX, TEXTS['illegal-high-field'], rooms=(0, 1, 2, 3, 5, 11, 13))
    seeds['rooms-ni-hex'] = iconv_seed(NI_HEX, TEXTS['jisx0208-unmapped'], rooms=(4, 12, 1, 23))
    seeds['rooms-restore'] = iconv_seed(ILLEGAL_RESTORE, TEXTS['hex-ni'], rooms=(0, 2, 0, 1))
    seeds['cuts-report'] = iconv_seed(0, TEXTS['all-sets'], cuts=(1, 2, 3, 5, 6, 7, 13))
    seeds['cuts-and-rooms'] = iconv_seed(ILLEGAL_DISCARD | NI_HEX, TEXTS['all-sets'], rooms=(1, 7), cuts=(3, 9))
    # Runs long enough for the 8- and 16-value blocks of each kernel (setup
    # bits 6-7), with a stop and an unmapped cell inside a block.
    blocks = units(*([0x41 + i % 26 for i in range(24)] + [cs1(0x30 + i % 20, 0x21 + i) for i in range(24)]
                     + [cs2(0x31 + i % 40) for i in range(16)] + [0x49, 0x4C, 0x2D, 0x2D, 0x34, 0x31]
                     + [cs1(0x29, 0x21)] + [0x61 + i % 26 for i in range(40)]))
    for kernel, setup in (('scalar', 0x40), ('sse2', 0x80), ('avx2', 0xC0)):
        seeds['kernel-' + kernel] = iconv_seed(ILLEGAL_RESTORE, blocks, setup=setup)
        seeds['kernel-' + kernel + '-string'] = iconv_seed(0, blocks + units(0) + blocks, setup=setup | 0x10)
    # Descriptor set-up: byte order, a pending mark, own replacements.
    seeds['big-endian'] = iconv_seed(0, TEXTS['all-sets'], setup=0x01)
    seeds['mark-pending'] = iconv_seed(ILLEGAL_HEX, TEXTS['illegal-high-field'], setup=0x02)
    seeds['replacement-supplementary'] = iconv_seed(REPLACE_INVALID, TEXTS['tail-2'], setup=0x04, replacement=0x1F600)
    seeds['replacement-too-large'] = iconv_seed(REPLACE_INVALID, TEXTS['illegal-all-ones'], setup=0x04,
                                                replacement=0x110000)
    seeds['replacement-ascii'] = iconv_seed(REPLACE_INVALID | NI_HEX, TEXTS['tail-1'], setup=0x04, replacement=0x3F)
    seeds['open-then-set'] = iconv_seed(NI_HEX, TEXTS['all-sets'], setup=0x08)
    seeds['string-mode'] = iconv_seed(0, TEXTS['nul-inside'], setup=0x10)
    seeds['string-mode-keep-nul'] = iconv_seed(KEEP_NUL, TEXTS['nul-inside'], setup=0x10)
    seeds['exact-room'] = iconv_seed(NI_HEX | ILLEGAL_HEX, TEXTS['all-sets'] + TEXTS['illegal-high-field'], setup=0x20)
    # Control requests before the second conversion.
    for request, arg in [(1, 0), (2, 0), (3, 0), (4, ILLEGAL_HEX), (5, 1), (5, 0), (6, 1), (7, 0), (8, 5), (0, 0)]:
        seeds['control-%d-%d' % (request, arg)] = iconv_seed(NI_TRANSLIT | ILLEGAL_DISCARD,
                                                             TEXTS['all-sets'] + TEXTS['illegal-high-field'],
                                                             request=request, arg=arg)
    return seeds


def iconvstr_corpus():
    seeds = {}
    for tname in ['nul-inside', 'nul-first', 'ignored-bits-nul', 'all-sets', 'illegal-high-field', 'tail-2',
                  'hex-il', 'empty']:
        for fname, flags in [('none', 0), ('keep-nul', KEEP_NUL), ('replace', REPLACE_INVALID),
                             ('both', KEEP_NUL | REPLACE_INVALID), ('all-bits', 0xFFFFFFFF)]:
            seeds['%s-%s' % (fname, tname)] = u32(flags) + u16(0x8000) + TEXTS[tname]
    for room in [0, 1, 2, 3, 5]:
        seeds['room-%d' % room] = u32(REPLACE_INVALID) + u16(room) + TEXTS['all-sets'] + TEXTS['tail-1']
    return seeds


HELPERS = ['read-euc', 'read-pck', 'restore-wchar', 'restore-ascii', 'restore-ucs', 'illegal', 'non-identical',
           'invalid', 'invalid-writer', 'hex-writer', 'euc-builder', 'pck-builder']


def helper_seed(helper, variant=0, flags=0, setup=0, replacement=0xFFFD, room=64, count=0, byte_arg=0,
                hex_flags=0, data=b''):
    return (u8(HELPERS.index(helper)) + u8(variant) + u32(flags) + u8(setup) + u32(replacement) + u8(room) +
            u8(count) + u32(byte_arg) + u32(hex_flags) + data)


def helpers_corpus():
    seeds = {}
    for reader in ['read-euc', 'read-pck']:
        for tname in ['all-sets', 'illegal-high-field', 'tail-3', 'empty', 'hex-il']:
            for fname in ['report', 'replace', 'replace-ni-hex', 'restore']:
                seeds['%s-%s-%s' % (reader, fname, tname)] = helper_seed(
                    reader, flags=FLAG_WORDS[fname], data=b'\x41' + TEXTS[tname])
    pck = units(0x41, 0xB1, 0x100, 0x1FBC, 0x1FBD, 0x3C79, 0x013F, 0x0140, 0x3C7A, 0x80)
    for v in range(0, len(pck), 4):
        seeds['read-pck-value-%d' % (v // 4)] = helper_seed('read-pck', flags=ILLEGAL_HEX, data=b'\x00' + pck[v:])
    for restorer, width in [('restore-wchar', 4), ('restore-ascii', 1), ('restore-ucs', 2)]:
        for prefix in ['IL', 'NI', 'il', 'IX']:
            for digits in ['41', '0a']:
                text = prefix + '--' + digits
                if width == 4:
                    data = units(*(ord(c) for c in text))
                elif width == 2:
                    data = b''.join(struct.pack('<H', ord(c)) for c in text)
                else:
                    data = text.encode()
                name = '%s-%s-%s' % (restorer, prefix, digits)
                seeds[name] = helper_seed(restorer, flags=ILLEGAL_RESTORE | NI_RESTORE, data=data)
        seeds[restorer + '-short'] = helper_seed(restorer, flags=ILLEGAL_RESTORE, data=b'IL--4'[:5] * width)
        seeds[restorer + '-no-room'] = helper_seed(restorer, flags=NI_RESTORE, room=0,
                                                   data=hex_form('NI', 0x41) if width == 4 else b'NI--41')
    seeds['restore-ucs-big-endian'] = helper_seed('restore-ucs', setup=0x01,
                                                  data=b''.join(struct.pack('>H', ord(c)) for c in 'IL--7E'))
    for entry in ['illegal', 'non-identical', 'invalid']:
        for fname in ['report', 'replace', 'discard', 'illegal-hex', 'ni-hex', 'replace-ni-hex', 'ni-discard']:
            for count in [0, 6]:
                seeds['%s-%s-%d' % (entry, fname, count)] = helper_seed(
                    entry, flags=FLAG_WORDS[fname], count=count, room=count * 12, data=b'\xA4\xA2\x1B\x00\x41\x42\x43\x44')
        seeds[entry + '-too-large'] = helper_seed(entry, flags=REPLACE_INVALID, setup=0x04, replacement=0x110000,
                                                  count=6, data=b'\x01\x02\x03\x04')
    for variant in range(4):
        for replacement in [0x3F, 0x7F, 0xA4, 0xFFFD, 0x1F600, 0x110000, 0x12345678]:
            for shift in ([0, 0x10, 0x20] if variant == 1 else [0]):
                seeds['invalid-writer-%d-%x-%x' % (variant, replacement, shift)] = helper_seed(
                    'invalid-writer', variant=variant, setup=0x04 | shift, replacement=replacement, room=8,
                    flags=NI_HEX, data=b'\x99')
    for variant in range(5):
        for byte_arg, hex_flags in [(0xA4, 0), (0x5B, 1), (0x1A4, 0x10), (-1, 0x11), (0x0A, 0x100)]:
            seeds['hex-writer-%d-%x-%x' % (variant, byte_arg & 0xFFFFFFFF, hex_flags)] = helper_seed(
                'hex-writer', variant=variant, setup=0x13, room=24, byte_arg=byte_arg, hex_flags=hex_flags)
    for code_set in [0, 1, 2, 3, -1]:
        for first, second in [(0x41, 0), (0xA4, 0xA2), (0xB1, 0x21), (0x20, 0x7F), (0xFF, 0xFE)]:
            seeds['euc-builder-%d-%02x%02x' % (code_set & 0xFF, first, second)] = helper_seed(
                'euc-builder', byte_arg=code_set, hex_flags=first | second << 8)
    for code_set in [0, 1, 2]:
        for first, second in [(0x41, 0), (0x81, 0x40), (0x9F, 0xFC), (0xE0, 0x40), (0xFC, 0xFC), (0x81, 0x7F),
                              (0xA0, 0x40), (0xFD, 0x40)]:
            seeds['pck-builder-%d-%02x%02x' % (code_set, first, second)] = helper_seed(
                'pck-builder', byte_arg=code_set, hex_flags=first | second << 8)
    return seeds


USERS = ['ascii', 'unicode', 'process-code', 'binding', 'iso2022jp', 'next-of-esc-seq', 'non-identical', 'compare']
ESCAPES = [b'\x1b(B', b'\x1b(I', b'\x1b(J', b'\x1b$@', b'\x1b$B', b'\x1b$(B', b'\x1b$(D', b'\x1b&@\x1b$B',
           b'\x1b&@\x1b$(B', b'\x1b$(O', b'\x1b$(P', b'\x1b$(Q']


def esc_seed(user, feed, setup=0, flags=0, hex_flags=0, rooms=(), compare=b'', fill=0xCC):
    return (u8(setup) + u8(USERS.index(user)) + u32(flags) + u32(hex_flags) + u8(len(rooms)) +
            b''.join(u8(r) for r in rooms) + u8(len(compare)) + compare.ljust(9, b'\0') + u8(fill) + feed)


def esc_history_corpus():
    seeds = {}
    for i, esc in enumerate(ESCAPES):
        feed = esc + b'\x41'
        seeds['escape-%d-unicode' % i] = esc_seed('unicode', feed, rooms=(255, 0, 11, 12, 13))
        seeds['escape-%d-ascii' % i] = esc_seed('ascii', feed, hex_flags=1, rooms=(255, 5))
        seeds['escape-%d-wchar' % i] = esc_seed('process-code', feed, rooms=(255, 23))
        seeds['escape-%d-lookup' % i] = esc_seed('next-of-esc-seq', feed, rooms=(255, 0, 12, 35))
        seeds['escape-%d-compare' % i] = esc_seed('compare', feed + b'\x42', compare=esc)
    seeds['binding-no-esc-seq'] = esc_seed('binding', ESCAPES[4] + b'\xA4', hex_flags=0x10)
    seeds['iso2022jp'] = esc_seed('iso2022jp', ESCAPES[4] + b'\xA4', rooms=(9, 8))
    seeds['non-identical'] = esc_seed('non-identical', ESCAPES[6] + b'\x30', flags=NI_HEX, rooms=(255, 40))
    seeds['detached'] = esc_seed('unicode', ESCAPES[0] + b'\x41', setup=0x02)
    seeds['big-endian'] = esc_seed('unicode', ESCAPES[1] + b'\x31', setup=0x01)
    seeds['overflow'] = esc_seed('unicode', b'0123456789' + ESCAPES[8] + b'X' + ESCAPES[7] + b'Y')
    seeds['partial-escapes'] = esc_seed('unicode', b'\x1b$\x1b(\x1b&@\x1b$(', rooms=(255,))
    seeds['compare-long'] = esc_seed('compare', b'ABCDEFGHIJ', compare=b'CDEFGHIJK')
    return seeds


# EUC-JP texts for the front end: every code set, C1 controls, hex forms,
# invalid bytes, NUL and cut tails.
EUC_TEXTS = {
    'ascii': b'Hello, world',
    'all-sets': b'a\xa4\xa2\x8e\xb6\x8f\xb0\xa1z\xc6\xfc',
    'unmapped': b'x\xa9\xa1y\x8f\xa2\xc3',
    'c1': b'a\x80\x8d\x90\x9fb',
    'invalid': b'a\xa0b\xffc\xa4\x41\x8f\x21\x8e\x41',
    'hex-forms': b'IL--41NI--A9IL--4gIIL--7E',
    'nul': b'ab\x00\xa4\xa2',
    'tail-lead': b'ab\xa4',
    'tail-ss3': b'ab\x8f\xb0',
    'long-ascii': b'0123456789abcdefghijklmnopqrstuvwxyz' * 4,
}


def front_end_seed(flags, text, mode=0, read=0, block=0, output=0, room=63):
    return u32(flags) + u8(mode) + u8(read) + u16(block) + u16(output) + u8(room) + text


def front_end_corpus():
    seeds = {}
    for tname, text in EUC_TEXTS.items():
        for fname, flags in [('none', 0), ('hex', ILLEGAL_HEX | NI_HEX), ('replace', REPLACE_INVALID),
                             ('restore', ILLEGAL_RESTORE | NI_RESTORE | ILLEGAL_DISCARD)]:
            seeds['%s-%s' % (fname, tname)] = front_end_seed(flags, text, read=3, block=32, output=0)
        seeds['string-%s' % tname] = front_end_seed(REPLACE_INVALID, text, mode=2, read=5)
    seeds['wchar-all-sets'] = front_end_seed(0, TEXTS['all-sets'] + TEXTS['tail-2'], mode=1, read=3, block=36)
    seeds['wchar-hex'] = front_end_seed(ILLEGAL_RESTORE, TEXTS['hex-il'] + TEXTS['hex-ni'], mode=1, read=7)
    return seeds


def round_trip_seed(mode, split, room, data):
    return u8(mode) + u8(split) + u8(room) + data


def round_trip_corpus():
    utf16 = lambda s: s.encode('utf-16-le', 'surrogatepass')
    seeds = {
        # Pieces picked by each byte pair: the text's and the units' trips.
        'text-pieces': round_trip_seed(0, 128, 0, bytes(range(0, 128))),
        'text-pieces-utf8': round_trip_seed(2, 64, 7, bytes(range(255, 127, -1))),
        'text-cut-tail': round_trip_seed(8, 255, 30, bytes(range(7, 100, 3))),
        'units-pieces': round_trip_seed(1, 100, 1, bytes(range(0, 120))),
        'units-cut-tail': round_trip_seed(9, 200, 40, bytes(range(50, 150))),
        # Units as given.
        'units-forms': round_trip_seed(5, 128, 0, utf16('aIL--41NI--FF\ud800b\u3042\U00020b9f\u00a0IIL--0A')),
        'units-odd-tail': round_trip_seed(5, 250, 3, utf16('\u4e9c\ufffdNI--A') + b'\x41'),
        'units-high-tail': round_trip_seed(5, 90, 200, utf16('x\ud800\ud842\udf9f\ud83d')),
    }
    return seeds


def write(target, seeds):
    directory = os.path.join(HERE, 'corpus', target)
    shutil.rmtree(directory, ignore_errors=True)
    os.makedirs(directory)
    for name, data in sorted(seeds.items()):
        with open(os.path.join(directory, name), 'wb') as f:
            f.write(data)
    print('%s: %d seeds' % (target, len(seeds)))


def main():
    write('iconv_fuzzer', iconv_corpus())
    write('iconvstr_fuzzer', iconvstr_corpus())
    write('helpers_fuzzer', helpers_corpus())
    write('esc_history_fuzzer', esc_history_corpus())
    write('front_end_fuzzer', front_end_corpus())
    write('round_trip_fuzzer', round_trip_corpus())
    return 0


if __name__ == '__main__':
    sys.exit(main())
