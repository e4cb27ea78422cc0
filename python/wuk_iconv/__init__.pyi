# The codecs are reached through codecs and str/bytes methods, with no import
# where the package is installed (its .pth hook), else once it is imported:
# bytes.decode("euc-jp-wuk"), str.encode("euc-jp-wuk"),
# open(path, encoding="euc-jp-wuk"), open(path, "w", encoding="euc-jp-wuk").
# Written a piece at a time (open(..., "w"), the incremental encoder, the
# stream writer), each piece is encoded whole and nothing is held for the
# next, so the file ends with every character; a hex form or a surrogate
# pair cut between two writes is not joined (its letters stay letters, each
# half is a lone surrogate).

CODEC_NAMES: tuple[str, ...]
MODULE_FILE: str
REASON_ILLEGAL: str
REASON_ILLEGAL_VALUE: str
REASON_INCOMPLETE: str
REASON_INCOMPLETE_VALUE: str
REASON_LONE_SURROGATE: str
REASON_NO_CELL: str
REASON_UNMAPPED: str

def module_path() -> str: ...
