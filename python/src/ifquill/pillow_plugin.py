"""Best shots in Pillow: Image.open takes them by their content, whatever the name.

Registered when the package is imported. im.info has Score, Slow, SpellName
(long headers only) and Comment right after Image.open, and complete once the
pixels are loaded.
"""
from __future__ import annotations

from typing import Any, Dict, Tuple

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
        self._size = (info.width, info.height)
        self.info.update(image_info(info))
        # One tile, the whole file; the decoder reports through self.info.
        self.tile = [(FORMAT, (0, 0) + self.size, 0, (self.info,))]


class BestShotDecoder(ImageFile.PyDecoder):
    _pulls_fd = True

    def decode(self, buffer: bytes) -> Tuple[int, int]:
        (info,) = self.args
        try:
            shot = decode(self.fd.read())
        except NotABestShot as refusal:
            # The file changed since it was opened, or is beyond the library.
            raise OSError(f"cannot decode the best shot: {refusal}") from refusal
        self.set_as_raw(shot.pixels, "RGB")
        info["complete"] = shot.complete
        return -1, 0


Image.register_open(FORMAT, BestShotImageFile, _accept)
Image.register_decoder(FORMAT, BestShotDecoder)
Image.register_mime(FORMAT, MIME_TYPE)
