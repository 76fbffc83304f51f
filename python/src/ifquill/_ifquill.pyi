# libifquill's binding. Its dicts are the keyword arguments of the classes
# in ifquill/_shot.py, which types them.
from typing import Any, Dict, Optional, Tuple

from _typeshed import ReadableBuffer

MINIMUM_SIZE: int
LIBRARY_VERSION: str

class NotABestShot(ValueError):
    reason: str
    """Why, in the library's words: "too-short", "wrong-magic", "unknown-kind",
    "zero-width", "zero-height", "too-large", "no-memory" or "size-changed"."""

def read_info(data: ReadableBuffer, /) -> Dict[str, Any]:
    """BestShotInfo's fields."""

def decode(
    data: ReadableBuffer,
    /,
    *,
    size: Optional[Tuple[int, int]] = None,
    max_size: Optional[Tuple[int, int]] = None,
) -> Dict[str, Any]:
    """BestShot's fields; width and height are the pixels'."""
