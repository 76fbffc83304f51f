"""Best shots in Pillow: Image.open takes them by their content, whatever the name.

Registered when the package is imported. im.info has Score, Slow, SpellName
(long headers only) and Comment right after Image.open, and complete once the
pixels are loaded. im.draft shrinks the picture as it is decoded, so that
Image.thumbnail never holds the whole one.
"""
from __future__ import annotations

import math
from typing import Any, Dict, Optional, Tuple

from PIL import Image, ImageFile

from ._ifquill import MINIMUM_SIZE, NotABestShot
from ._shot import BestShotInfo, decode, read_info

FORMAT = "BESTSHOT"
MIME_TYPE = "image/x-best-shot"
MAGIC = b"BSTS"

# Pillow 10.1 made Image.mode read-only: plug-ins set _mode from then on.
_MODE_IS_READ_ONLY = isinstance(getattr(Image.Image, "mode", None), property)


def _accept(prefix: bytes) -> bool:
    # Registered at import, this comes before Pillow's own formats for every
    # file: it takes the magic alone, never a file of another format. The
    # header's full check is _open's.
    return prefix[:4] == MAGIC


def image_info(info: BestShotInfo) -> Dict[str, Any]:
    """The shot's texts as im.info holds them."""
    texts: Dict[str, Any] = {"Score": info.score, "Slow": info.slow}
    if info.spell_name is not None:
        texts["SpellName"] = info.spell_name
    texts["Comment"] = info.text
    return texts


def covering_size(width: int, height: int, wanted_width: int, wanted_height: int) -> Tuple[int, int]:
    """The size with the picture's shape, rounded half up, that covers the
    wanted one: one side is the wanted side, the other as large or larger."""
    if width * wanted_height >= height * wanted_width:
        return max(1, (width * wanted_height + height // 2) // height), wanted_height
    return wanted_width, max(1, (height * wanted_width + width // 2) // width)


class BestShotImageFile(ImageFile.ImageFile):
    format = FORMAT
    format_description = "best shot"

    def _open(self) -> None:
        try:
            info = read_info(self.fp.read(MINIMUM_SIZE))
        except NotABestShot as refusal:
            # Pillow takes only a SyntaxError as "not this format".
            raise SyntaxError(str(refusal)) from refusal
        if _MODE_IS_READ_ONLY:
            self._mode = "RGB"
        else:
            self.mode = "RGB"
        self._size = self._picture_size = (info.width, info.height)
        self.info.update(image_info(info))
        # One tile, the whole file; the decoder reports through self.info.
        self.tile = [(FORMAT, (0, 0) + self.size, 0, (self.info, None))]

    def draft(self, mode: Optional[str], size: Optional[Tuple[float, float]]) -> Any:
        """Before the pixels are loaded, makes them load at the size that
        covers `size`, shrunk as the library shrinks a picture. Returns the
        mode and the box of the picture in the new size, as JPEG's draft
        does, or None when that size would be no smaller. The mode stays RGB."""
        if size is None or not self.tile:
            return None
        width, height = self._picture_size
        wanted = (max(1, math.ceil(size[0])), max(1, math.ceil(size[1])))
        scaled = covering_size(width, height, *wanted)
        if scaled[0] > width or scaled[1] > height or scaled == (width, height):
            return None
        self._size = scaled
        self.tile = [(FORMAT, (0, 0) + scaled, 0, (self.info, scaled))]
        return self.mode, (0, 0) + scaled


class BestShotDecoder(ImageFile.PyDecoder):
    _pulls_fd = True

    def decode(self, buffer: bytes) -> Tuple[int, int]:
        info, size = self.args
        try:
            shot = decode(self.fd.read(), size=size)
        except NotABestShot as refusal:
            # The file changed since it was opened, or is beyond the library.
            raise OSError(f"cannot decode the best shot: {refusal}") from refusal
        self.set_as_raw(shot.pixels, "RGB")
        info["complete"] = shot.complete
        return -1, 0


Image.register_open(FORMAT, BestShotImageFile, _accept)
Image.register_decoder(FORMAT, BestShotDecoder)
Image.register_mime(FORMAT, MIME_TYPE)
