"""The Pillow plug-in, through Image.open as a script uses it."""
from __future__ import annotations

import io

import pytest
from PIL import Image, UnidentifiedImageError

import ifquill
from conftest import PICTURES, REFUSALS, picture, scaled_rgb


def expected_info(case):
    info = {"Score": case.score, "Slow": case.slow, "Comment": case.text}
    if case.spell_name is not None:
        info["SpellName"] = case.spell_name
    return info


@pytest.mark.parametrize("case", PICTURES, ids=lambda case: case.name)
def test_image_open_gives_the_reference_pixels_and_the_info(case):
    with Image.open(case.path) as image:
        assert (image.format, image.mode, image.size) == ("BESTSHOT", "RGB", (case.width, case.height))
        assert image.get_format_mimetype() == "image/x-best-shot"
        assert image.tile, "the pixels are not loaded yet"
        assert image.info == expected_info(case)
        image.load()
        assert image.info == {**expected_info(case), "complete": case.complete}
        assert image.tobytes() == case.rgb


def test_the_info_has_the_right_types():
    with Image.open(picture("kind2-japanese-321x241").path) as image:
        assert type(image.info["Score"]) is int and image.info["Score"] == 5321
        assert type(image.info["Slow"]) is float and image.info["Slow"] == 1.25
        assert image.info["SpellName"] == "星符「夢の空」"
        assert image.info["Comment"] == "Score: 5321\nSlow: 1.250000%\nSpellName: 星符「夢の空」"
    with Image.open(picture("kind2-flat-1001x3").path) as image:
        assert image.info["SpellName"] == ""  # a long header with an empty name


def test_a_cut_shot_opens_black_below_what_its_stream_supplies():
    case = picture("kind1-cut-40x30")
    with Image.open(case.path) as image:
        image.load()
        assert image.info["complete"] is False
        assert image.getpixel((39, 29)) == (0, 0, 0)
        assert image.tobytes() == case.rgb
        assert image.tobytes() != bytes(len(case.rgb))


@pytest.mark.parametrize("name, wanted, covering", [
    # W*h >= H*w: the wanted height, the width its share rounded half up
    ("kind2-japanese-321x241", (10, 40), (53, 40)),
    ("kind2-flat-1001x3", (100, 1), (334, 1)),
    # otherwise the wanted width
    ("kind2-japanese-321x241", (128, 96), (128, 96)),
    ("kind1-mixed-64x48", (31.5, 1), (32, 24)),  # Pillow may ask in fractions
])
def test_draft_loads_at_the_size_that_covers(name, wanted, covering):
    case = picture(name)
    with Image.open(case.path) as image:
        assert image.draft("RGB", wanted) == ("RGB", (0, 0) + covering)
        assert image.size == covering
        image.load()
        assert image.size == covering
        assert image.tobytes() == scaled_rgb(case.rgb, case.width, case.height, *covering)
        assert image.info["complete"] == case.complete


@pytest.mark.parametrize("wanted", [(64, 48), (65, 48), (1000, 1000)])
def test_draft_changes_nothing_when_it_would_not_shrink(wanted):
    case = picture("kind1-mixed-64x48")
    with Image.open(case.path) as image:
        assert image.draft("RGB", wanted) is None
        assert image.size == (64, 48)
        assert image.tobytes() == case.rgb


def test_thumbnail_shrinks_through_draft_then_resizes_as_pillow_does():
    case = picture("kind2-japanese-321x241")
    with Image.open(case.path) as image:
        image.thumbnail((64, 64))
        # 64 x 48, from the 128 x 96 that covers twice that (Pillow's
        # reducing gap), resized by Pillow itself.
        drafted = Image.frombytes("RGB", (128, 96),
                                  scaled_rgb(case.rgb, case.width, case.height, 128, 96))
        expected = drafted.resize((64, 48), Image.BICUBIC, box=(0, 0, 128, 96), reducing_gap=2.0)
        assert image.size == (64, 48)
        assert image.tobytes() == expected.tobytes()


@pytest.mark.parametrize("case", REFUSALS, ids=lambda case: case.name)
def test_a_refused_file_is_left_to_pillow(case, tmp_path):
    path = tmp_path / "shot.dat"
    path.write_bytes(case.data)
    with pytest.raises(UnidentifiedImageError):
        Image.open(path)
    with pytest.raises(UnidentifiedImageError):
        Image.open(io.BytesIO(case.data))


@pytest.mark.parametrize("format", ["PNG", "JPEG", "BMP", "GIF"])
def test_other_formats_named_dat_open_as_themselves(format, tmp_path):
    path = tmp_path / "picture.dat"
    Image.new("RGB", (3, 2), (200, 40, 10)).save(path, format=format)
    with Image.open(path) as image:
        assert image.format == format
        image.load()


def test_a_shot_opens_from_any_file_object_and_saves_as_png(tmp_path):
    case = picture("kind2-scenery-33x7")
    with open(case.path, "rb") as file, Image.open(file) as image:
        assert image.tobytes() == case.rgb
    with Image.open(io.BytesIO(case.data)) as image:
        assert image.tobytes() == case.rgb
        image.save(tmp_path / "shot.png")
    with Image.open(tmp_path / "shot.png") as png:
        assert (png.format, png.mode, png.tobytes()) == ("PNG", "RGB", case.rgb)


def test_the_file_is_closed_once_the_pixels_are_loaded():
    image = Image.open(picture("kind1-1x1").path)
    file = image.fp
    image.load()
    assert file.closed
    assert image.getpixel((0, 0)) == tuple(picture("kind1-1x1").rgb)


def test_the_plug_in_is_registered_by_importing_the_package():
    assert Image.MIME["BESTSHOT"] == "image/x-best-shot"
    assert ifquill.pillow_plugin.FORMAT in Image.ID
