"""The codecs' names and the search function that every interpreter where
the package is installed registers at start-up (wuk_iconv.pth imports this
module): it imports wuk_iconv, which loads the conversion module, only when
one of the names is looked up. So multiprocessing's spawned workers, Dask's
worker processes and any other interpreter find the codecs without an
import of their own, and an interpreter that never asks for them pays for
this module only."""

import codecs

# The codecs, by name.
TEXT = "euc-jp-wuk"
TEXT_HEX = "euc-jp-wuk-hex"
PROCESS_CODE = "wchar_t-eucjp"
CODEC_NAMES = (TEXT, TEXT_HEX, PROCESS_CODE)


def normalize(name: str) -> str:
    """A codec name as Python compares them: lower case, with hyphens and
    spaces as underscores."""
    return name.strip().lower().replace("-", "_").replace(" ", "_")


_NORMALIZED = frozenset(normalize(name) for name in CODEC_NAMES)


def search(name: str):
    """The search function of codecs.register: the CodecInfo of one of the
    package's codecs, or None for any other name."""
    if normalize(name) not in _NORMALIZED:
        return None
    from wuk_iconv import registry

    return registry.search(name)


codecs.register(search)
