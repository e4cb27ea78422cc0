from typing import Any, Optional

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
SHORT_RUN_MAX: int
REASON_ILLEGAL: str
REASON_INCOMPLETE: str
REASON_UNMAPPED: str
REASON_ILLEGAL_VALUE: str
REASON_INCOMPLETE_VALUE: str
REASON_NO_CELL: str
REASON_LONE_SURROGATE: str
TARGET_TEXT: int
TARGET_WCHAR: int

def load(directory: Optional[str] = None) -> str: ...
def convert(
    data: bytes | bytearray | memoryview,
    start: int,
    end: int,
    input: int,
    flags: int,
    keep_output: bool = True,
    jobs: int = -1,
) -> tuple[Optional[str], int, int, int, int, int]: ...
def short_run(
    data: bytes | bytearray | memoryview, input: int
) -> Optional[tuple[int, tuple[str, int, int, int, int, int]]]: ...
def tail_forms(data: bytes | bytearray | memoryview) -> str: ...
def held_form_text(data: bytes | bytearray | memoryview, flags: int) -> int: ...

class Codec:
    variant: Any
    def __init__(self, input: int, hex_forms: bool, variant: Any) -> None: ...
    def __call__(self, input: bytes | bytearray | memoryview, errors: Optional[str] = None) -> tuple[str, int]: ...
    def decode(
        self, input: bytes | bytearray | memoryview, errors: Optional[str] = None, final: bool = True
    ) -> tuple[str, int]: ...
    def mode(self, errors: Optional[str] = None) -> tuple[int, bool]: ...

class IncrementalDecoder:
    errors: str
    @property
    def buffer(self) -> bytes: ...
    def __init__(self, errors: str = "strict") -> None: ...
    def decode(self, input: bytes | bytearray | memoryview, final: bool = False) -> str: ...
    def reset(self) -> None: ...
    def getstate(self) -> tuple[bytes, int]: ...
    def setstate(self, state: tuple[bytes, int]) -> None: ...

class Encoder:
    variant: Any
    def __init__(self, target: int, restore: bool, variant: Any) -> None: ...
    def __call__(self, input: str, errors: Optional[str] = None) -> tuple[bytes, int]: ...
    def encode(
        self, input: str, errors: Optional[str] = None, final: bool = True, jobs: int = 0
    ) -> tuple[bytes, int]: ...

class IncrementalEncoder:
    """Each input is encoded whole, as if it were the last, whatever final
    says: nothing is held for the next (open() never gives final=True, and
    what was held would be lost). A hex form or a surrogate pair cut
    between two inputs is not joined: the form's letters are written as
    they stand, each half of the pair is a lone surrogate."""

    errors: str
    def __init__(self, errors: str = "strict") -> None: ...
    def encode(self, input: str, final: bool = False) -> bytes: ...
