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


def _codec_info(variant: Variant) -> codecs.CodecInfo:
    # The decoding and the encoding are the extension's: the functions and
    # the incremental classes call it with no Python frame between.
    codec = _convert.Codec(variant.input, variant.hex_forms, variant)
    encoder = _convert.Encoder(variant.target, variant.hex_forms, variant)

    class IncrementalEncoder(_convert.IncrementalEncoder, codecs.IncrementalEncoder):
        """Encodes text given a piece at a time, each piece whole, as if it
        were the last: nothing is held for the next piece (getstate() is
        always 0), since io.TextIOWrapper, which open() returns, never says
        which piece is the last and would lose what was held. So a hex form
        (for the hex codec) or a surrogate pair cut between two pieces is
        not joined: the form's letters are written as they stand, and each
        half of the pair is a lone surrogate for the errors handler."""

        _encoder = encoder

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
        """Writes text to a byte stream, each write's text whole: as with
        IncrementalEncoder, nothing is held for the next write."""

        def encode(self, text, errors="strict"):
            return encoder(text, errors)

    for cls in (IncrementalEncoder, IncrementalDecoder, StreamReader, StreamWriter):
        cls.__qualname__ = cls.__name__
        cls.__module__ = __name__
    return codecs.CodecInfo(
        name=variant.name,
        encode=encoder,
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
