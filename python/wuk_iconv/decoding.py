"""The codecs' variants, and the plain form of their decoding with Python's
error-handler conventions.

The codecs decode in the extension (_convert.Codec), faults given to
Python-level handlers included. decode_faults is the same decoding made of
the extension's stream runs alone, one at a time from Python: the reference
the extension's decoding is tested against. What counts as illegal,
incomplete or unmapped is the module's and the host library's; only the
handler's side is done here.
"""

from __future__ import annotations

import codecs
from dataclasses import dataclass

from . import _convert
# The reasons of the UnicodeDecodeError, by fault.
from ._convert import (REASON_ILLEGAL, REASON_ILLEGAL_VALUE, REASON_INCOMPLETE,  # noqa: F401
                       REASON_INCOMPLETE_VALUE, REASON_UNMAPPED)

# Longer than any character of either input: an incomplete tail is shorter.
_TAIL_PROBE = 2 * _convert.PROCESS_CODE_BYTES

# Flags of the probes: illegal input and unmapped characters are dropped, so
# that only an incomplete tail can end the run.
_DISCARD_FLAGS = _convert.FLAG_ILLEGAL_DISCARD | _convert.FLAG_NON_IDENTICAL_DISCARD

# The bytes of the first run after a fault given to a handler: faults often
# come close together, and a run past the first costs what it converts.
_FIRST_WINDOW = 256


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

    @property
    def target(self) -> int:
        """What the codec encodes to: the form it decodes from."""
        return _convert.TARGET_WCHAR if self.input == _convert.INPUT_WCHAR else _convert.TARGET_TEXT

    def reasons(self) -> tuple[str, str]:
        if self.input == _convert.INPUT_WCHAR:
            return REASON_ILLEGAL_VALUE, REASON_INCOMPLETE_VALUE
        return REASON_ILLEGAL, REASON_INCOMPLETE


def _run(data, start: int, end: int, variant: Variant, flags: int, keep: bool = True):
    return _convert.convert(data, start, end, variant.input, flags, keep)


def _is_incomplete_tail(data, at: int, end: int, variant: Variant) -> bool:
    """Whether the fault at `at` is an incomplete character at the end: the
    module, told to drop illegal input, still stops at its first byte."""
    if end - at > _TAIL_PROBE:
        return False
    outcome, offset = _run(data, at, end, variant, _DISCARD_FLAGS, keep=False)[1:3]
    return outcome == _convert.CONVERSION_ERROR and offset == 0


def _unmapped_end(data, at: int, variant: Variant) -> int:
    """The end of the unmapped character at `at`: the shortest input from
    there that the module converts whole, with a count."""
    for end in range(at + variant.illegal_unit, min(len(data), at + _TAIL_PROBE) + 1, variant.illegal_unit):
        outcome, _, irreversible = _run(data, at, end, variant, 0, keep=False)[1:4]
        if outcome == _convert.CONVERTED and irreversible:
            return end
    raise RuntimeError("the module counted an unmapped character it does not show again")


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


def decode_faults(data, variant: Variant, errors, final: bool, flags: int, unmapped_is_fault: bool, first_run):
    """The codec's decoding once its run over all of data (first_run, as
    _convert.convert returns it) met a fault for a Python-level handler, or
    a replaced tail to keep (final false): returns (text, bytes consumed).
    Each fault is found by one run: a fault the flags do not handle ends the
    run at its offset; an unmapped character, which the module writes as
    U+FFFD under these flags (nothing else writes it), is the first the run
    counts, at the offset the run reports. The output before it is the
    run's text up to its first U+FFFD."""
    if errors is None:
        errors = "strict"
    if not isinstance(data, bytes):
        # The exception a handler gets holds bytes; made once, not per fault.
        data = bytes(data)
    size = len(data)
    illegal_reason, incomplete_reason = variant.reasons()
    pieces: list[str] = []
    position = 0
    # The first run takes the rest of the input. After a fault given to a
    # handler, runs take a window that doubles while no fault comes, so
    # that input with many faults costs each fault a short run, not a run
    # over everything after it.
    window = None
    run = first_run
    while True:
        end = size if window is None else min(size, position + window)
        if run is None:
            run = _run(data, position, end, variant, flags)
        text, outcome, offset, irreversible, tails, first_irreversible = run
        run = None
        fault_at = position + offset if outcome == _convert.CONVERSION_ERROR else end
        if unmapped_is_fault and irreversible:
            first = position + first_irreversible
            after = _unmapped_end(data, first, variant)
            pieces.append(text[:text.index("\ufffd")])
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
            probe, offset = _run(data, position, size, variant, _DISCARD_FLAGS, keep=False)[1:3]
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
            if flags & _convert.FLAG_ILLEGAL_REPLACE_HEX:
                # Written as the illegal forms of its bytes, as illegal input is.
                pieces.append(_convert.tail_forms(data[fault_at:]))
                return "".join(pieces), size
            replacement, position = _call_handler(errors, variant.name, data, fault_at, size, incomplete_reason)
        else:
            after = min(size, fault_at + variant.illegal_unit)
            replacement, position = _call_handler(errors, variant.name, data, fault_at, after, illegal_reason)
        pieces.append(replacement)
        window = _FIRST_WINDOW

