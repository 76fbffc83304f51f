"""The plug-in's cases, made by our own encoder with the reference decoder's
pixels beside each (make-web-fixtures), as the CMake test passes them in."""
from __future__ import annotations

import json
import os
import struct
import subprocess
from dataclasses import dataclass
from pathlib import Path
from typing import List, Optional

import pytest


def fixture_folder() -> Path:
    folder = os.environ.get("IFQUILL_FIXTURES")
    if not folder:
        pytest.exit("IFQUILL_FIXTURES names no folder of cases: run these tests through ctest", 2)
    return Path(folder)


FIXTURES = fixture_folder()
MINIMUM_SIZE = 104
MANIFEST = json.loads((FIXTURES / "manifest.json").read_text(encoding="utf-8"))


def rgb_from_bgr(bgr: bytes) -> bytes:
    rgb = bytearray(len(bgr))
    rgb[0::3], rgb[1::3], rgb[2::3] = bgr[2::3], bgr[1::3], bgr[0::3]
    return bytes(rgb)


@dataclass(frozen=True)
class Picture:
    name: str
    kind: int
    width: int
    height: int
    score: int
    slow: float
    spell_name: Optional[str]
    text: str
    complete: bool

    @property
    def path(self) -> Path:
        return FIXTURES / f"{self.name}.dat"

    @property
    def data(self) -> bytes:
        return self.path.read_bytes()

    @property
    def rgb(self) -> bytes:
        """The reference decoder's pixels, black below what the stream supplies."""
        return rgb_from_bgr((FIXTURES / f"{self.name}.bgr").read_bytes())


@dataclass(frozen=True)
class Refusal:
    name: str
    data: bytes
    reason: str


def pictures() -> List[Picture]:
    return [
        Picture(
            name=case["name"],
            kind=case["kind"],
            width=case["width"],
            height=case["height"],
            score=case["score"],
            slow=struct.unpack("<f", struct.pack("<I", case["slowBits"]))[0],
            spell_name=case["spellName"],
            text=case["text"],
            complete=case["supplied"] == case["pictureBytes"],
        )
        for case in MANIFEST["pictures"]
    ]


def refusals() -> List[Refusal]:
    cases = []
    for case in MANIFEST["refusals"]:
        data = (FIXTURES / f"{case['name']}.dat").read_bytes()
        # The library refuses a short file as too short before it reads any
        # of it; the manifest names the web module's reason, which looks at
        # the magic first.
        reason = "too-short" if len(data) < MINIMUM_SIZE else case["reason"]
        cases.append(Refusal(case["name"], data, reason))
    # 65535 x 65535 pixels: more bytes than the plug-in's 32 bits count.
    header = bytearray(pictures()[0].data[:104])
    header[12:16] = b"\xff\xff\xff\xff"
    return cases + [Refusal("refused-too-large", bytes(header), "too-large")]


PICTURES = pictures()
REFUSALS = refusals()


def picture(name: str) -> Picture:
    return next(case for case in PICTURES if case.name == name)


def refusal(name: str) -> Refusal:
    return next(case for case in REFUSALS if case.name == name)


@pytest.fixture(scope="session")
def large_shot(tmp_path_factory) -> bytes:
    """1920 x 1080 of scenery, long enough to decode that threads overlap."""
    path = tmp_path_factory.mktemp("large") / "large.dat"
    subprocess.run([os.environ["IFQUILL_MAKE_BEST_SHOT"], str(path), "--kind", "2",
                    "--width", "1920", "--height", "1080", "--content", "scenery",
                    "--spell", "Star Sign", "--seed", "3"], check=True, stdout=subprocess.DEVNULL)
    return path.read_bytes()


def scaled_rgb(rgb: bytes, width: int, height: int, scaled_width: int, scaled_height: int) -> bytes:
    """The scaling rule, written plainly: each pixel the average of its box of
    source pixels, columns X*W//w to (X+1)*W//w - 1 and rows alike, rounded
    half up."""
    out = bytearray()
    for y in range(scaled_height):
        rows = range(y * height // scaled_height, (y + 1) * height // scaled_height)
        for x in range(scaled_width):
            columns = range(x * width // scaled_width, (x + 1) * width // scaled_width)
            n = len(rows) * len(columns)
            for channel in range(3):
                total = sum(rgb[(row * width + column) * 3 + channel]
                            for row in rows for column in columns)
                out.append((total + n // 2) // n)
    return bytes(out)


def fit_size(width: int, height: int, max_width: int, max_height: int):
    """The rule's size that fits in max_width x max_height."""
    if width <= max_width and height <= max_height:
        return width, height
    if width * max_height >= height * max_width:
        return max_width, max(1, (height * max_width + width // 2) // width)
    return max(1, (width * max_height + height // 2) // height), max_height
