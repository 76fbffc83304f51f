"""python -m ifquill SHOT...: each best shot's size and information text."""
from __future__ import annotations

import argparse
import sys
from typing import List, Optional

from . import MINIMUM_SIZE, NotABestShot, read_info


def main(arguments: Optional[List[str]] = None) -> int:
    parser = argparse.ArgumentParser(
        prog="python -m ifquill",
        description="Prints each best shot's size and information text.",
    )
    parser.add_argument("shots", nargs="+", metavar="SHOT", help="a best-shot file")
    status = 0
    for path in parser.parse_args(arguments).shots:
        try:
            with open(path, "rb") as file:
                info = read_info(file.read(MINIMUM_SIZE))
        except OSError as error:
            print(f"{path}: {error.strerror or error}", file=sys.stderr)
            status = 1
            continue
        except NotABestShot as refusal:
            print(f"{path}: {refusal}", file=sys.stderr)
            status = 1
            continue
        print(f"{path}: {info.width} x {info.height}")
        for line in info.text.split("\n"):
            print(f"  {line}")
    return status


if __name__ == "__main__":
    sys.exit(main())
