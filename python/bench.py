"""Times ifquill.decode and Image.open on one best shot, side by side.

    python bench.py SHOT.dat [--rounds N] [--native build/native/bin/web-bench-native]

Run it with a Python that has the package installed (tests/run.sh leaves one
in its work folder). Beside the decode: Pillow's load through the plug-in,
Python's zlib inflating the same pixels stored at level 6, eight threads
decoding at once against one, and with --native the core's own decode into
memory it has touched before (the web benchmark's helper, in a process of its
own that takes its turn). The methods take turns round by round, in samples
of at least 200 ms; each ratio is the median of the per-round ratios.
"""
from __future__ import annotations

import argparse
import io
import statistics
import subprocess
import time
import zlib
from concurrent.futures import ThreadPoolExecutor
from typing import Callable, Dict, List

from PIL import Image

import ifquill

THREADS = 8


def seconds_per_call(call: Callable[[], object], at_least: float = 0.2) -> float:
    """The mean time of one call, over a sample of at least `at_least` seconds."""
    count, start = 0, time.perf_counter()
    while True:
        call()
        count += 1
        elapsed = time.perf_counter() - start
        if elapsed >= at_least:
            return elapsed / count


class NativeDecode:
    """The web benchmark's native helper: one sample a line asked."""

    def __init__(self, helper: str, shot: str) -> None:
        self.process = subprocess.Popen([helper, shot, "200"], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True)

    def seconds_per_call(self) -> float:
        assert self.process.stdin and self.process.stdout
        self.process.stdin.write("next\n")
        self.process.stdin.flush()
        return float(self.process.stdout.readline())

    def close(self) -> None:
        assert self.process.stdin
        self.process.stdin.close()
        self.process.wait()


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("shot")
    parser.add_argument("--rounds", type=int, default=11)
    parser.add_argument("--native", help="the web benchmark's native helper")
    arguments = parser.parse_args()
    with open(arguments.shot, "rb") as file:
        data = file.read()
    shot = ifquill.decode(data)
    stored = zlib.compress(shot.pixels, 6)

    def pillow_load() -> None:
        with Image.open(io.BytesIO(data)) as image:
            image.load()

    pool = ThreadPoolExecutor(THREADS)

    def decode_in_threads() -> None:
        # THREADS decodes at once: the work of THREADS calls of decode.
        list(pool.map(lambda _: ifquill.decode(data), range(THREADS)))

    methods: Dict[str, Callable[[], object]] = {
        "decode": lambda: ifquill.decode(data),
        "pillow": pillow_load,
        "zlib": lambda: zlib.decompress(stored),
        "threads": decode_in_threads,
    }
    rounds: Dict[str, List[float]] = {name: [] for name in methods}
    native = NativeDecode(arguments.native, arguments.shot) if arguments.native else None
    for _ in range(arguments.rounds):
        for name, call in methods.items():
            rounds[name].append(seconds_per_call(call))
        if native:
            rounds.setdefault("native", []).append(native.seconds_per_call())
    pool.shutdown()
    if native:
        native.close()

    def median_ratio(slower: str, faster: str, scale: float = 1.0) -> float:
        return statistics.median(
            scale * s / f for s, f in zip(rounds[slower], rounds[faster]))

    decode = statistics.median(rounds["decode"])
    megabytes = len(shot.pixels) / 1e6
    print(f"{arguments.shot}: {shot.width} x {shot.height}, {len(data):,} bytes, "
          f"{arguments.rounds} rounds")
    print(f"ifquill.decode: {decode * 1e3:.2f} ms ({megabytes / decode:.0f} MB/s of RGB)")
    print(f"vs zlib.decompress of the pixels at level 6: "
          f"{median_ratio('zlib', 'decode'):.2f}x as fast")
    if native:
        print(f"vs the core's own decode into touched memory: "
              f"{median_ratio('native', 'decode'):.2f}x as fast")
    print(f"Image.open + load: {median_ratio('pillow', 'decode'):.2f}x the time of decode")
    print(f"{THREADS} threads at once: {median_ratio('decode', 'threads', THREADS):.2f}x "
          f"the shots a second of one thread")


if __name__ == "__main__":
    main()
