"""The codecs: their variants, the codec classes and the CodecInfo of each
name, which the search function that wuk_iconv_search registers returns."""

from __future__ import annotations

import codecs

from wuk_iconv_search import PROCESS_CODE, TEXT, TEXT_HEX, normalize

from . import _convert
from .decoding import Variant

EUCJP = Variant(TEXT, _convert.INPUT_TEXT, hex_forms=False)
EUCJP_HEX = Variant(TEXT_HEX, _convert.INPUT_TEXT, hex_forms=True)
WCHAR = Variant(PROCESS_CODE, _convert.INPUT_WCHAR, hex_forms=False)
VARIANTS = (EUCJP, EUCJP_HEX, WCHAR)


_BY_NAME = {normalize(v.name): v for v in VARIANTS}

ENCODING_REFUSED = ("{name} only decodes: the module converts EUC-JP to UTF-16LE and has no way back; "
                    "encode with Python's euc_jp codec, or another")


def _refuse_encoding(variant: Variant, text) -> None:
    text = text if isinstance(text, str) else str(text)
    raise UnicodeEncodeError(variant.name, text, 0, len(text), ENCODING_REFUSED.format(name=variant.name))


def _codec_info(variant: Variant) -> codecs.CodecInfo:
    # The decoding is the extension's: the decode function and the
    # incremental decoder call it with no Python frame between.
    codec = _convert.Codec(variant.input, variant.hex_forms, variant)

    def encode(text, errors="strict"):
        _refuse_encoding(variant, text)

    class IncrementalEncoder(codecs.IncrementalEncoder):
        """Refuses: the module only decodes."""

        def encode(self, text, final=False):
            _refuse_encoding(variant, text)

    class IncrementalDecoder(_convert.IncrementalDecoder, codecs.IncrementalDecoder):
        """Decodes input given a piece at a time: a character cut between two
        pieces is kept and completed by the next; with final=True an
        incomplete character at the end goes to the errors handler."""

        _codec = codec

    class StreamReader(codecs.StreamReader):
        """Reads a byte stream as text; a character cut by a read is kept
        for the next, as Python's own stream readers keep it, and at the end
        of the stream what is kept goes to the errors handler."""

        def decode(self, data, errors="strict"):
            # StreamReader.read asks for data = bytes kept + bytes read, and
            # at the end of the stream with nothing read: then only the
            # bytes kept are given, and they are the last.
            final = len(data) == len(self.bytebuffer) and len(data) > 0
            return codec.decode(data, errors, final)

    class StreamWriter(codecs.StreamWriter):
        """Refuses: the module only decodes."""

        def encode(self, text, errors="strict"):
            _refuse_encoding(variant, text)

    for cls in (IncrementalEncoder, IncrementalDecoder, StreamReader, StreamWriter):
        cls.__qualname__ = cls.__name__
        cls.__module__ = __name__
    return codecs.CodecInfo(
        name=variant.name,
        encode=encode,
        decode=codec,
        incrementalencoder=IncrementalEncoder,
        incrementaldecoder=IncrementalDecoder,
        streamreader=StreamReader,
        streamwriter=StreamWriter,
    )


_INFO = {}


def search(name: str):
    """The CodecInfo of one of this package's codecs, or None for any other
    name."""
    variant = _BY_NAME.get(normalize(name))
    if variant is None:
        return None
    info = _INFO.get(variant.name)
    if info is None:
        info = _INFO.setdefault(variant.name, _codec_info(variant))
    return info
