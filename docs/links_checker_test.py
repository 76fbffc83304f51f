#!/usr/bin/env python3
"""docs/links_test.py on small trees of its own: each broken link is found,
on its line, and what only looks like a link, or leads somewhere, is not."""
import pathlib
import subprocess
import sys
import tempfile

CHECKER = pathlib.Path(__file__).with_name("links_test.py")

# The pages that every case's tree holds beside its README.
DOCS = {
    "docs/guide.md": "# Guide\n\n## Installing `ifquill.sph` (64-bit)\n\n## Notes\n\n## Notes\n\n"
                     "Setext heading\n--------------\n\n<a id=\"kept-anchor\"></a>\n",
    "docs/images/shot.png": "",
    "tools/setup.sh": "",
}

# README.md's text, and the line each broken link is on (none: every link leads somewhere).
CASES = [
    ("a missing page", "text\n[guide](docs/missing.md)\n", 2),
    ("a missing heading", "[x](docs/guide.md#uninstalling)\n", 1),
    ("a heading of this page that is not there", "# Top\n\n[x](#bottom)\n", 3),
    ("a missing picture", "![shot](docs/images/none.png)\n", 1),
    ("a missing picture in HTML", '<p><img src="docs/images/none.png" width="32%"></p>\n', 1),
    ("a link in HTML to a missing page", '<a href="docs/missing.md">x</a>\n', 1),
    ("a missing reference definition's page", "[x][guide]\n\n[guide]: docs/missing.md\n", 3),
    ("a fragment of a file without headings", "[x](tools/setup.sh#L3)\n", 1),
    ("a page outside the tree", "[x](../README.md)\n", 1),
    ("a heading's anchor in the wrong case", "[x](docs/guide.md#Notes)\n", 1),
    ("a file named as a folder", "[x](tools/setup.sh/)\n", 1),
    ("the third of two headings of one name", "[x](docs/guide.md#notes-2)\n", 1),
    ("pages, pictures, folders and headings that are there, by GitHub's anchor rule",
     "# Top\n[a](docs/guide.md) [b](docs/guide.md#installing-ifquillsph-64-bit) [c](#top)\n"
     "![d](docs/images/shot.png \"title\") [e](tools/) [f](docs/guide.md#notes-1)\n"
     "[g](docs/guide.md#setext-heading) [h](docs/guide.md#kept-anchor) [i](<docs/guide.md>)\n"
     '<img src="docs/images/shot.png"> [j](https://example.org/missing.md) [k](mailto:a@b.c)\n', None),
    ("what only looks like a link: code spans, fenced and indented code",
     "# Top\n\nUse `[x](missing.md)` here.\n\n```\n[x](missing.md)\n```\n\n    [x](missing.md)\n\n"
     "- an item\n\n    [ok](docs/guide.md)\n", None),
    ("a link on a list item's indented line is followed", "- item\n\n    [x](docs/missing.md)\n", 3),
]


def run(readme):
    with tempfile.TemporaryDirectory() as folder:
        root = pathlib.Path(folder)
        for name, text in {**DOCS, "README.md": readme}.items():
            (root / name).parent.mkdir(parents=True, exist_ok=True)
            (root / name).write_text(text, encoding="utf-8")
        return subprocess.run([sys.executable, CHECKER, root], capture_output=True, text=True)


def main():
    failures = 0
    for what, readme, broken_line in CASES:
        result = run(readme)
        if broken_line is None:
            right = result.returncode == 0
        else:
            right = result.returncode == 1 and result.stdout.startswith(f"README.md:{broken_line}:")
        print(f"{'ok' if right else 'FAIL'}: {what}")
        if not right:
            failures += 1
            print(f"  exit {result.returncode}: {result.stdout}{result.stderr}")
    print(f"{len(CASES) - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
