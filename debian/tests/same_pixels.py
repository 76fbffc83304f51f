"""Opens a file through one installed front-end and compares it with the
library's RGB rows and score:

    same_pixels.py png|gdk-pixbuf|qt5|qt6|pillow FILE REFERENCE.rgb SCORE
    same_pixels.py thumbnail FILE SIZE
"""
import importlib
import sys


def rows(data, width, height, stride, channels):
    """Packed RGB rows from rows of `stride` bytes of `channels` per pixel."""
    packed = bytearray()
    for y in range(height):
        row = data[y * stride : y * stride + width * channels]
        packed += row if channels == 3 else b"".join(row[x : x + 3] for x in range(0, len(row), channels))
    return bytes(packed)


def open_pillow(path):
    from PIL import Image

    import ifquill  # noqa: F401  registers the Pillow plug-in

    image = Image.open(path)
    score = image.info["Score"]
    return image.convert("RGB").tobytes(), image.width, image.height, score


def open_png(path):
    from PIL import Image

    image = Image.open(path)
    return image.convert("RGB").tobytes(), image.width, image.height, image.text["Score"]


def open_gdk_pixbuf(path):
    import gi

    gi.require_version("GdkPixbuf", "2.0")
    from gi.repository import GdkPixbuf

    pixbuf = GdkPixbuf.Pixbuf.new_from_file(path)
    data = rows(pixbuf.get_pixels(), pixbuf.get_width(), pixbuf.get_height(), pixbuf.get_rowstride(),
                pixbuf.get_n_channels())
    return data, pixbuf.get_width(), pixbuf.get_height(), pixbuf.get_option("Score")


def open_qt(major, path):
    gui = importlib.import_module(f"PyQt{major}.QtGui")
    image = gui.QImageReader(path)
    score = image.text("Score")
    picture = image.read()
    if picture.isNull():
        raise SystemExit(f"Qt {major}: {image.errorString()}")
    picture = picture.convertToFormat(gui.QImage.Format.Format_RGB888)
    bits = picture.constBits()
    bits.setsize(picture.bytesPerLine() * picture.height())
    data = rows(bytes(bits), picture.width(), picture.height(), picture.bytesPerLine(), 3)
    return data, picture.width(), picture.height(), score


openers = {
    "png": open_png,
    "pillow": open_pillow,
    "gdk-pixbuf": open_gdk_pixbuf,
    "qt5": lambda path: open_qt(5, path),
    "qt6": lambda path: open_qt(6, path),
}


def main(front_end, path, *expected):
    if front_end == "thumbnail":
        from PIL import Image

        size = max(Image.open(path).size)
        if size != int(expected[0]):
            raise SystemExit(f"{path}: a thumbnail of {size} pixels, not {expected[0]}")
        return
    reference, score = expected
    data, width, height, got_score = openers[front_end](path)
    with open(reference, "rb") as file:
        wanted = file.read()
    if data != wanted:
        raise SystemExit(f"{front_end}: {path} ({width} x {height}) gives other pixels than the library")
    if str(got_score) != score:
        raise SystemExit(f"{front_end}: {path} has the score {got_score!r}, not {score}")


if __name__ == "__main__":
    main(*sys.argv[1:])
