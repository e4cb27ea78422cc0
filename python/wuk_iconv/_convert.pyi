from typing import Optional

INPUT_TEXT: int
INPUT_WCHAR: int
CONVERTED: int
CONVERSION_ERROR: int
FLAG_REPLACE_INVALID: int
FLAG_ILLEGAL_DISCARD: int
FLAG_ILLEGAL_REPLACE_HEX: int
FLAG_NON_IDENTICAL_DISCARD: int
FLAG_NON_IDENTICAL_REPLACE_HEX: int
PROCESS_CODE_BYTES: int

def load(directory: Optional[str] = None) -> str: ...
def convert(
    data: bytes | bytearray | memoryview,
    start: int,
    end: int,
    input: int,
    flags: int,
    keep_output: bool = True,
    jobs: int = -1,
) -> tuple[Optional[str], int, int, int, int]: ...
