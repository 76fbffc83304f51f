# libifquill's binding. Its dicts are the keyword arguments of the classes
# in ifquill/_shot.py, which types them.
import sys
from typing import Any, Dict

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

def read_info(data: Buffer, /) -> Dict[str, Any]:
    """BestShotInfo's fields."""

def decode(data: Buffer, /) -> Dict[str, Any]:
    """BestShot's fields."""
