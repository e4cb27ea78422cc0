"""Python codecs that decode through the wuk-iconv conversion module, and
encode through its reverse modules.

Installed, the package's codecs are there in every interpreter without an
import: wuk_iconv.pth registers a search function at start-up, which
imports the package (loading the module) when one of their names is looked
up. Importing the package registers the same search function where no .pth
file is read (PYTHONPATH). The codecs:

``euc-jp-wuk``
    EUC-JP text, with the NEC row 13, the IBM extension cells of JIS X 0212
    and the user-defined rows (in the Private Use Area) that the module
    maps.
``euc-jp-wuk-hex``
    The same, with illegal bytes and characters without a Unicode
    counterpart written as the module's hex forms (``IL--A0``, ``NI--75``).
``wchar_t-eucjp``
    eucJP process code: one 4-byte little-endian value per character.

Names match as Python matches codec names (``EUC_JP_WUK``, ``euc jp wuk``).
Each encodes too: to EUC-JP text (``euc-jp-wuk-hex`` writing the byte of
each hex form in the text) or to process code, through the reverse modules
``UTF-16LE_TO_eucJP`` and ``UTF-16LE_TO_wchar_t-eucJP``, loaded from the
same directory.

>>> import wuk_iconv
>>> b"\\xa4\\xa2\\xad\\xa1".decode("euc-jp-wuk")
'あ①'
>>> "あ①".encode("euc-jp-wuk")
b'\\xa4\\xa2\\xad\\xa1'

The module is loaded from ``$WUK_ICONV_MODULE_DIR`` when that is set, else
from the copy installed with this package (pip), else from the module
directory of the tree the package belongs to (the build tree, or the prefix
it was installed to with the rest, as the Debian packages lay it out), else
from the host library's installed module directory.
"""

from __future__ import annotations

import os

import wuk_iconv_search  # noqa: F401  (registers the codecs' search function)

from . import _convert
from ._convert import (REASON_ILLEGAL, REASON_ILLEGAL_VALUE, REASON_INCOMPLETE, REASON_INCOMPLETE_VALUE,
                       REASON_LONE_SURROGATE, REASON_NO_CELL, REASON_UNMAPPED)
from .registry import VARIANTS

__all__ = [
    "CODEC_NAMES",
    "MODULE_FILE",
    "REASON_ILLEGAL",
    "REASON_ILLEGAL_VALUE",
    "REASON_INCOMPLETE",
    "REASON_INCOMPLETE_VALUE",
    "REASON_LONE_SURROGATE",
    "REASON_NO_CELL",
    "REASON_UNMAPPED",
    "module_path",
]

MODULE_FILE = "wchar_t-eucJP_TO_UTF-16LE.so"
CODEC_NAMES = tuple(v.name for v in VARIANTS)


def _module_dir():
    """The directory to load from, or None for the host library's search
    (which reads $WUK_ICONV_MODULE_DIR first)."""
    if os.environ.get("WUK_ICONV_MODULE_DIR"):
        return None
    here = os.path.dirname(os.path.abspath(__file__))
    candidates = [here]  # a copy installed with the package (pip)
    try:
        from ._layout import MODULE_DIR_FROM_PACKAGE  # the build tree, or an install of the whole tree
        candidates.append(os.path.normpath(os.path.join(here, MODULE_DIR_FROM_PACKAGE)))
    except ImportError:
        pass
    for directory in candidates:
        if os.path.exists(os.path.join(directory, MODULE_FILE)):
            return directory
    return None


_path = _convert.load(_module_dir())


def module_path() -> str:
    """The path of the conversion module the codecs use."""
    return _path

