"""The library's results as classes."""
from __future__ import annotations

from dataclasses import dataclass, field
from typing import TYPE_CHECKING, Optional, Tuple

from . import _ifquill

if TYPE_CHECKING:
    from _typeshed import ReadableBuffer


@dataclass(frozen=True)
class BestShotInfo:
    """What a best shot's header says."""

    width: int
    height: int
    kind: int
    """1 for the short header, 2 for the long one with a spell name."""
    score: int
    slow: float
    """The slow rate in percent."""
    spell_name: Optional[str]
    """The name as the converter's PNG text reads it; None in a short header."""
    text: str
    """The information text, its lines joined by line feeds."""


@dataclass(frozen=True)
class BestShot(BestShotInfo):
    """A decoded best shot. Its width and height are the pixels': the
    picture's own, unless decode was asked for a smaller size."""

    complete: bool
    """False when the stream is cut or damaged: the missing part is black."""
    pixels: bytes = field(repr=False)
    """width * height * 3 bytes of red, green, blue rows, the top row first."""


def read_info(data: ReadableBuffer) -> BestShotInfo:
    """Reads the header of a best shot; the first MINIMUM_SIZE bytes are enough.

    Raises NotABestShot for everything that decode refuses in a header, and
    TypeError for anything that is not a buffer.
    """
    return BestShotInfo(**_ifquill.read_info(data))


def decode(
    data: ReadableBuffer,
    *,
    size: Optional[Tuple[int, int]] = None,
    max_size: Optional[Tuple[int, int]] = None,
) -> BestShot:
    """Decodes a whole best shot from bytes or any other buffer.

    With size=(w, h), 1 to the picture's own size on each side, the pixels
    are the picture shrunk to w x h, each the average of the pixels it
    covers, rounded half up, as every ifquill program shrinks it. With
    max_size=(w, h), they are at the size that fits in w x h, keeping the
    picture's shape (its own size when it fits). ValueError for a size
    outside the picture or a box of 0, TypeError for both at once.

    Raises NotABestShot when the data is not one, and TypeError for anything
    that is not a buffer. Other threads run while it decodes.
    """
    return BestShot(**_ifquill.decode(data, size=size, max_size=max_size))
