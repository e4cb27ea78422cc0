"""Decoding through the module with Python's error-handler conventions.

The module decides what each byte is: the conversion runs with the
behaviour flags of the codec and the errors mode, and a fault the flags do
not handle ends the run at its offset. Such a fault is then given to the
errors handler as a UnicodeDecodeError, and the conversion resumes where the
handler says. Only the handler's side is done here; what counts as illegal,
incomplete or unmapped is the module's and the host library's.
"""

from __future__ import annotations

import codecs
from dataclasses import dataclass

from . import _convert

# Reasons of the UnicodeDecodeError, by fault.
REASON_ILLEGAL = "illegal multibyte sequence"
REASON_INCOMPLETE = "incomplete multibyte sequence"
REASON_UNMAPPED = "character has no Unicode counterpart"
REASON_ILLEGAL_VALUE = "illegal process-code value"
REASON_INCOMPLETE_VALUE = "incomplete process-code value"

# Longer than any character of either input: an incomplete tail is shorter.
_TAIL_PROBE = 2 * _convert.PROCESS_CODE_BYTES

# Flags that let no fault through: an illegal byte and an incomplete tail
# each end the run, a character without a Unicode counterpart is written as
# U+FFFD and counted by the module.
_STRICT_FLAGS = 0
# Flags of the probes: illegal input and unmapped characters are dropped, so
# that only an incomplete tail can end the run.
_DISCARD_FLAGS = _convert.FLAG_ILLEGAL_DISCARD | _convert.FLAG_NON_IDENTICAL_DISCARD

_HEX_FLAGS = _convert.FLAG_ILLEGAL_REPLACE_HEX | _convert.FLAG_NON_IDENTICAL_REPLACE_HEX

# The bytes of the first run after a fault given to a handler.
_FIRST_WINDOW = 4096


@dataclass(frozen=True)
class Variant:
    """One codec: its name, its input form and whether it writes hex forms."""

    name: str
    input: int
    hex_forms: bool

    @property
    def illegal_unit(self) -> int:
        """Bytes of one illegal piece of input: the front end hands invalid
        EUC-JP text to the module's policy one byte at a time; process code
        is illegal a whole value at a time."""
        return _convert.PROCESS_CODE_BYTES if self.input == _convert.INPUT_WCHAR else 1

    def reasons(self) -> tuple[str, str]:
        if self.input == _convert.INPUT_WCHAR:
            return REASON_ILLEGAL_VALUE, REASON_INCOMPLETE_VALUE
        return REASON_ILLEGAL, REASON_INCOMPLETE


def flags_for(variant: Variant, errors: str) -> tuple[int, bool]:
    """The module's flags for an errors mode, and whether a character without
    a Unicode counterpart is a fault to report (it is under "strict" and any
    handler but the two the module serves itself)."""
    if variant.hex_forms:
        return _HEX_FLAGS, False
    if errors == "replace":
        # U+FFFD per illegal byte and for an incomplete tail; unmapped
        # characters are U+FFFD by default.
        return _convert.FLAG_REPLACE_INVALID, False
    if errors == "ignore":
        return _DISCARD_FLAGS, False
    return _STRICT_FLAGS, True


def _run(data, start: int, end: int, variant: Variant, flags: int, keep: bool = True):
    return _convert.convert(data, start, end, variant.input, flags, keep)


def _is_incomplete_tail(data, at: int, end: int, variant: Variant) -> bool:
    """Whether the fault at `at` is an incomplete character at the end: the
    module, told to drop illegal input, still stops at its first byte."""
    if end - at > _TAIL_PROBE:
        return False
    _, outcome, offset, _, _ = _run(data, at, end, variant, _DISCARD_FLAGS, keep=False)
    return outcome == _convert.CONVERSION_ERROR and offset == 0


def _irreversible(data, start: int, end: int, variant: Variant) -> int:
    return _run(data, start, end, variant, _STRICT_FLAGS, keep=False)[3]


def _first_unmapped(data, start: int, end: int, variant: Variant) -> tuple[int, int]:
    """The bytes [s, e) of the first character in data[start:end] that the
    module counts as unmapped (there is one). The count of a prefix grows
    with its length, so e is the shortest prefix with a count; a prefix that
    ends inside a character stops at its start, which gives s."""
    step = 64
    low = start  # no unmapped character in data[start:low]
    high = min(end, start + step)
    while _irreversible(data, start, high, variant) == 0:
        if high == end:
            raise RuntimeError("the module counted an unmapped character it does not show again")
        low = high
        step *= 2
        high = min(end, start + step)
    while high - low > 1:
        middle = (low + high) // 2
        if _irreversible(data, start, middle, variant) == 0:
            low = middle
        else:
            high = middle
    _, outcome, offset, _, _ = _run(data, start, high - 1, variant, _STRICT_FLAGS, keep=False)
    first = high - 1 if outcome == _convert.CONVERTED else start + offset
    return first, high


def _call_handler(errors: str, encoding: str, data: bytes, start: int, end: int, reason: str) -> tuple[str, int]:
    """Python's decoding error-handler protocol: the handler gets the
    exception and returns the replacement and the position to resume at
    (negative counts from the end)."""
    handler = codecs.lookup_error(errors)
    exc = UnicodeDecodeError(encoding, data, start, end, reason)
    result = handler(exc)
    if not (isinstance(result, tuple) and len(result) == 2 and isinstance(result[0], str)
            and isinstance(result[1], int)):
        raise TypeError("decoding error handler must return (str, int) tuple")
    replacement, position = result
    size = len(data)
    if position < 0:
        position += size
    if not 0 <= position <= size:
        raise IndexError(f"position {result[1]} from error handler out of bounds")
    return replacement, position


def decode(data, variant: Variant, errors: str = "strict", final: bool = True) -> tuple[str, int]:
    """Decodes data (bytes-like) and returns (text, bytes consumed). With
    final false an incomplete character at the end is not consumed, so that
    the caller can complete it with the next input."""
    if errors is None:
        errors = "strict"
    if not isinstance(data, bytes):
        # The exception a handler gets holds bytes; made once, not per fault.
        data = bytes(data)
    size = len(data)
    flags, unmapped_is_fault = flags_for(variant, errors)
    illegal_reason, incomplete_reason = variant.reasons()
    pieces: list[str] = []
    position = 0
    # The first run takes the rest of the input. After a fault given to a
    # handler, runs take a window that doubles while no fault comes, so
    # that input with many faults costs each fault a short run, not a run
    # over everything after it.
    window = None
    while True:
        end = size if window is None else min(size, position + window)
        text, outcome, offset, irreversible, tails = _run(data, position, end, variant, flags)
        fault_at = position + offset if outcome == _convert.CONVERSION_ERROR else end
        if unmapped_is_fault and irreversible:
            first, after = _first_unmapped(data, position, fault_at, variant)
            pieces.append(_run(data, position, first, variant, flags)[0])
            replacement, position = _call_handler(errors, variant.name, data, first, after, REASON_UNMAPPED)
            pieces.append(replacement)
            window = _FIRST_WINDOW
            continue
        if flags & _convert.FLAG_REPLACE_INVALID and not final and (tails or variant.input == _convert.INPUT_WCHAR):
            # The module replaced an incomplete tail: it is kept for the next
            # input instead, and its one replacement taken off the end. The
            # report counts a replaced tail of text only, so for process code
            # the module is asked again, told to drop illegal input, where it
            # stops at a tail. (The replace policy calls no handler, so this
            # run took the whole rest.)
            _, probe, offset, _, _ = _run(data, position, size, variant, _DISCARD_FLAGS, keep=False)
            if probe == _convert.CONVERSION_ERROR:
                pieces.append(text[:-1])
                return "".join(pieces), position + offset
        pieces.append(text)
        if outcome == _convert.CONVERTED:
            if end == size:
                return "".join(pieces), size
            position, window = end, window * 2
            continue
        if _is_incomplete_tail(data, fault_at, end, variant):
            if end < size:
                # Cut by the window, not by the input: the next run completes it.
                position, window = fault_at, window * 2
                continue
            if not final:
                return "".join(pieces), fault_at
            replacement, position = _call_handler(errors, variant.name, data, fault_at, size, incomplete_reason)
        else:
            after = min(size, fault_at + variant.illegal_unit)
            replacement, position = _call_handler(errors, variant.name, data, fault_at, after, illegal_reason)
        pieces.append(replacement)
        window = _FIRST_WINDOW
