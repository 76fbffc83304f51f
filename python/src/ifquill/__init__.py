"""Best shots, the screenshots a game saves as *.dat files, read by libifquill.

    shot = ifquill.decode(pathlib.Path("shot.dat").read_bytes())
    shot.width, shot.height, shot.text, shot.pixels   # RGB rows, top row first

Importing the package registers its Pillow plug-in when Pillow is installed,
so that Image.open takes best shots by their content.
"""
import importlib.util

from ._ifquill import LIBRARY_VERSION, MINIMUM_SIZE, NotABestShot
from ._shot import BestShot, BestShotInfo, decode, read_info

__version__ = LIBRARY_VERSION
__all__ = ["BestShot", "BestShotInfo", "MINIMUM_SIZE", "NotABestShot", "decode", "read_info"]

if importlib.util.find_spec("PIL") is not None:
    from . import pillow_plugin  # noqa: F401  (registers the format)
