# libifquill's binding: ifquill/_shot.py turns these dicts into classes.
import sys
from typing import Optional, TypedDict

if sys.version_info >= (3, 12):
    from collections.abc import Buffer
else:
    from typing_extensions import Buffer

MINIMUM_SIZE: int
LIBRARY_VERSION: str

class NotABestShot(ValueError):
    reason: str
    """"too-short", "wrong-magic", "unknown-kind", "zero-width", "zero-height",
    "too-large" or "no-memory"."""

class HeaderFields(TypedDict):
    width: int
    height: int
    kind: int
    score: int
    slow: float
    spell_name: Optional[str]
    text: str

class DecodedFields(HeaderFields):
    complete: bool
    pixels: bytes

def read_info(data: Buffer, /) -> HeaderFields: ...
def decode(data: Buffer, /) -> DecodedFields: ...
