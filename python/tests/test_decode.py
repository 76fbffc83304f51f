"""ifquill.decode and ifquill.read_info against the reference decoder."""
from __future__ import annotations

import array
import dataclasses
import math
import os
import subprocess
import sys
import threading
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import pytest

import ifquill
from conftest import PICTURES, REFUSALS, fit_size, picture, refusal, scaled_rgb

@pytest.mark.parametrize("case", PICTURES, ids=lambda case: case.name)
def test_decode_gives_the_reference_pixels_and_the_header(case):
    shot = ifquill.decode(case.data)
    assert (shot.width, shot.height, shot.kind, shot.score, shot.slow) == (
        case.width, case.height, case.kind, case.score, case.slow)
    assert (shot.spell_name, shot.text, shot.complete) == (case.spell_name, case.text, case.complete)
    assert len(shot.pixels) == case.width * case.height * 3
    assert shot.pixels == case.rgb


SCALED = [
    ("kind2-japanese-321x241", (64, 48)),  # ratios that are not whole
    ("kind1-mixed-64x48", (16, 12)),  # whole ones
    ("kind1-mixed-64x48", (64, 5)),  # the picture's width alone
    ("kind2-flat-1001x3", (7, 3)),  # its height alone
    ("kind1-1x1", (1, 1)),
    ("kind1-cut-40x30", (13, 11)),  # black below the cut counts
    ("kind2-no-stream-8x8", (3, 3)),
    ("kind2-scenery-33x7", (33, 7)),  # its own size: the whole decode
]


@pytest.mark.parametrize("name, size", SCALED, ids=[f"{n}-{w}x{h}" for n, (w, h) in SCALED])
def test_decode_at_a_size_gives_the_rules_pixels(name, size):
    case = picture(name)
    shot = ifquill.decode(case.data, size=size)
    assert (shot.width, shot.height) == size
    assert (shot.kind, shot.score, shot.text, shot.complete) == (
        case.kind, case.score, case.text, case.complete)
    assert shot.pixels == scaled_rgb(case.rgb, case.width, case.height, *size)


@pytest.mark.parametrize("name, box", [
    ("kind2-japanese-321x241", (100, 100)),
    ("kind2-japanese-321x241", (1000, 60)),
    ("kind2-flat-1001x3", (256, 256)),
    ("kind1-mixed-64x48", (64, 48)),  # fits as it is
    ("kind1-mixed-64x48", (10**6, 10**6)),  # never larger
    ("kind2-escaped-20x10", (1, 1)),
])
def test_decode_at_a_max_size_gives_the_size_that_fits(name, box):
    case = picture(name)
    size = fit_size(case.width, case.height, *box)
    shot = ifquill.decode(case.data, max_size=box)
    assert (shot.width, shot.height) == size
    assert shot.pixels == scaled_rgb(case.rgb, case.width, case.height, *size)


@pytest.mark.parametrize("arguments, error", [
    ({"size": (0, 5)}, ValueError),
    ({"size": (65, 48)}, ValueError),  # beyond the picture
    ({"size": (64, 49)}, ValueError),
    ({"size": (-1, 5)}, ValueError),
    ({"max_size": (0, 5)}, ValueError),
    ({"size": (5,)}, TypeError),
    ({"size": "64x48"}, TypeError),
    ({"size": (5, 5.5)}, TypeError),
    ({"size": (5, 5), "max_size": (5, 5)}, TypeError),
])
def test_a_size_outside_the_picture_is_refused(arguments, error):
    with pytest.raises(error):
        ifquill.decode(picture("kind1-mixed-64x48").data, **arguments)


@pytest.mark.parametrize("case", PICTURES, ids=lambda case: case.name)
def test_read_info_needs_only_the_header_and_agrees_with_decode(case):
    info = dataclasses.asdict(ifquill.read_info(case.data[: ifquill.MINIMUM_SIZE]))
    shot = dataclasses.asdict(ifquill.decode(case.data))
    assert set(shot) - set(info) == {"pixels", "complete"}
    assert info == {name: shot[name] for name in info}


@pytest.mark.parametrize("case", REFUSALS, ids=lambda case: case.name)
@pytest.mark.parametrize("read", [ifquill.decode, ifquill.read_info], ids=["decode", "read_info"])
def test_a_refusal_names_its_reason(read, case):
    with pytest.raises(ifquill.NotABestShot) as refusal:
        read(case.data)
    assert refusal.value.reason == case.reason
    assert isinstance(refusal.value, ValueError)
    assert str(refusal.value)  # the library's sentence


def test_spell_names_read_as_the_png_text_does():
    assert picture("kind2-japanese-321x241").spell_name == "星符「夢の空」"
    japanese = ifquill.decode(picture("kind2-japanese-321x241").data)
    assert japanese.spell_name == "星符「夢の空」"
    assert japanese.text.endswith("\nSpellName: 星符「夢の空」")
    assert ifquill.decode(picture("kind2-escaped-20x10").data).spell_name == "Odd\\x5CName\\x01\\xFF"
    assert ifquill.decode(picture("kind2-flat-1001x3").data).spell_name == ""  # a long header
    assert ifquill.decode(picture("kind1-mixed-64x48").data).spell_name is None  # a short one


def test_slow_rates_and_scores_keep_their_values():
    slow = {case.name: ifquill.read_info(case.data).slow for case in PICTURES}
    assert slow["kind1-slow-7F7FFFFF"] == 3.4028234663852886e38
    assert slow["kind1-slow-3DCCCCCD"] == pytest.approx(0.1) and slow["kind1-slow-3DCCCCCD"] != 0.1
    assert slow["kind1-slow-FF800000"] == -math.inf
    assert ifquill.read_info(picture("kind2-escaped-20x10").data).score == 0xFFFFFFFF


def test_any_buffer_is_taken_and_anything_else_refused():
    case = picture("kind2-scenery-33x7")
    data = case.data
    padded = bytearray(b"\0" * 5 + data + b"\0" * 3)
    buffers = [
        data,
        bytearray(data),
        memoryview(data),
        memoryview(padded)[5 : 5 + len(data)],
        array.array("B", data),
    ]
    for buffer in buffers:
        assert ifquill.decode(buffer).pixels == case.rgb, type(buffer)
        assert ifquill.read_info(buffer).score == case.score, type(buffer)
    with open(case.path, "rb") as file:
        for not_a_buffer in [data.decode("latin-1"), file, None, 104, [0x42, 0x53]]:
            for read in (ifquill.decode, ifquill.read_info):
                with pytest.raises(TypeError):
                    read(not_a_buffer)


def test_eight_threads_decode_at_once_with_the_same_results(large_shot):
    shots = [large_shot] + [case.data for case in PICTURES]
    expected = [ifquill.decode(data) for data in shots]
    start = threading.Barrier(8)

    def decode_all(_):
        start.wait()
        return [ifquill.decode(data) for _ in range(3) for data in shots]

    with ThreadPoolExecutor(8) as pool:
        results = list(pool.map(decode_all, range(8)))
    for result in results:
        assert result == expected * 3
    for shot, case in zip(expected[1:], PICTURES):
        assert shot.pixels == case.rgb


def test_other_threads_run_while_a_shot_decodes(large_shot):
    # The interpreter never takes the GIL from a thread by itself here, so
    # this thread runs before the decodes end only if decode lets go of it.
    decoding, done = threading.Event(), threading.Event()

    def decode_many():
        decoding.set()
        for _ in range(40):
            ifquill.decode(large_shot)
        done.set()

    interval = sys.getswitchinterval()
    sys.setswitchinterval(1000)
    try:
        worker = threading.Thread(target=decode_many)
        worker.start()
        decoding.wait()
        ran_during_decodes = not done.is_set()
        worker.join()
    finally:
        sys.setswitchinterval(interval)
    assert ran_during_decodes


def test_the_command_prints_each_shots_size_and_text(tmp_path):
    missing = tmp_path / "missing.dat"
    note_path = tmp_path / "note.dat"
    note_path.write_bytes(refusal("refused-note").data + bytes(104))
    japanese, short = picture("kind2-japanese-321x241"), picture("kind1-cut-40x30")
    run = subprocess.run(
        [sys.executable, "-m", "ifquill", str(japanese.path), str(missing), str(note_path),
         str(short.path)],
        capture_output=True, text=True, encoding="utf-8")
    assert run.returncode == 1
    assert run.stdout == (
        f"{japanese.path}: 321 x 241\n"
        "  Score: 5321\n  Slow: 1.250000%\n  SpellName: 星符「夢の空」\n"
        f"{short.path}: 40 x 30\n"
        "  Score: 7040\n  Slow: 1.750000%\n")
    assert run.stderr == (f"{missing}: No such file or directory\n"
                          f"{note_path}: not a best shot: it does not begin with BSTS\n")


@pytest.mark.parametrize("arguments, status", [(["--help"], 0), ([], 2)])
def test_the_command_follows_the_usual_conventions(arguments, status):
    run = subprocess.run([sys.executable, "-m", "ifquill", *arguments], capture_output=True,
                         text=True)
    assert run.returncode == status
    assert "usage: python -m ifquill" in (run.stdout if status == 0 else run.stderr)


def test_the_package_ships_its_type_hints():
    package = Path(ifquill.__file__).parent
    assert (package / "py.typed").is_file()
    assert (package / "_ifquill.pyi").is_file()
    assert ifquill.__version__ == ifquill._ifquill.LIBRARY_VERSION


# Decodes a shared mmap of the shot at argv[1] while a process of its own
# flips byte argv[2] between its value and argv[3], as a shot mapped while
# something rewrites the file: argv[4] calls, more while the outcomes in
# argv[5] have not all come up (so that the race surely ran), at the size
# argv[6] if given; prints what the calls gave, one word each.
REWRITTEN_ELSEWHERE = r"""
import mmap, os, sys
import ifquill
path, at, other, calls = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
wanted = set(sys.argv[5].split(","))
size = tuple(map(int, sys.argv[6].split("x"))) if len(sys.argv) > 6 else None
data = open(path, "rb").read()
shared = mmap.mmap(-1, len(data))
shared[:] = data
parent, written = os.getpid(), data[at]
writer = os.fork()
if writer == 0:
    flip = 0
    while flip % 4096 or os.getppid() == parent:
        shared[at] = other if flip % 2 else written
        flip += 1
    os._exit(0)
seen = set()
for call in range(50 * calls):
    if call >= calls and wanted <= seen:
        break
    try:
        shot = ifquill.decode(shared, size=size)
        seen.add(f"{shot.width}x{shot.height}")
    except ifquill.NotABestShot as refusal:
        seen.add(refusal.reason)
    except ValueError:
        seen.add("beyond")
os.kill(writer, 9)
os.waitpid(writer, 0)
print(" ".join(sorted(seen)))
"""


@pytest.mark.parametrize("width, height, at, other, size, outcomes", [
    # The height flips between 4 and 260 rows, the width between 8 and 264.
    (8, 4, 15, 1, None, {"8x4", "8x260"}),
    (8, 4, 13, 1, None, {"8x4", "264x4"}),
    # Narrower than the size asked, the boxes were 0 pixels across.
    (264, 4, 13, 0, "100x4", {"100x4", "beyond"}),
    (8, 260, 15, 0, "8x100", {"8x100", "beyond"}),
])
def test_a_shared_mmap_rewritten_elsewhere_decodes_or_is_refused(tmp_path, width, height, at,
                                                                 other, size, outcomes):
    path = tmp_path / "shot.dat"
    subprocess.run([os.environ["IFQUILL_MAKE_BEST_SHOT"], str(path), "--kind", "2", "--width",
                    str(width), "--height", str(height)], check=True, stdout=subprocess.DEVNULL)
    run = subprocess.run([sys.executable, "-c", REWRITTEN_ELSEWHERE, str(path), str(at),
                          str(other), "20000", ",".join(outcomes)] + ([size] if size else []),
                         capture_output=True, text=True, timeout=300)
    assert run.returncode == 0, run.stderr
    seen = set(run.stdout.split())
    # Each outcome came up, and a size that changed mid-call is the only refusal.
    assert outcomes <= seen <= outcomes | {"size-changed"}, seen
