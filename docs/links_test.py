#!/usr/bin/env python3
"""Every relative link of README.md and docs/*.md leads to a file or folder in
the tree and, with a #fragment, to a heading of a Markdown file there, named
as GitHub names headings' anchors.

    docs/links_test.py [SOURCE-FOLDER]     (default: the checkout this is in)
"""
import pathlib
import re
import sys
import unicodedata
import urllib.parse

FENCE = re.compile(r"^ {0,3}(`{3,}|~{3,})")
ATX_HEADING = re.compile(r"^ {0,3}(#{1,6})(?:[ \t]+(.*?))?(?:[ \t]+#+)?[ \t]*$")
SETEXT_UNDERLINE = re.compile(r"^ {0,3}(=+|-+)[ \t]*$")
LIST_ITEM = re.compile(r"^ {0,3}(?:[-*+]|\d{1,9}[.)])(?:[ \t]|$)")
CODE_SPAN = re.compile(r"(`+)(.+?)\1", re.S)
INLINE_LINK = re.compile(r"!?\[(?:[^\[\]]|\[[^\[\]]*\])*\]\(\s*(<[^>]*>|[^\s()]*(?:\([^\s()]*\)[^\s()]*)*)"
                         r"(?:\s+(?:\"[^\"]*\"|'[^']*'|\([^)]*\)))?\s*\)")
REFERENCE = re.compile(r"^ {0,3}\[[^\]]+\]:\s*(<[^>]*>|\S+)")
HTML_LINK = re.compile(r"<(?:a|img)\b[^>]*?\b(?:href|src)\s*=\s*(\"[^\"]*\"|'[^']*')", re.I)
HTML_ANCHOR = re.compile(r"<[a-z][^>]*?\b(?:id|name)\s*=\s*(\"[^\"]*\"|'[^']*')", re.I)
SCHEME = re.compile(r"^[a-z][a-z0-9+.-]*:", re.I)


def prose_lines(text):
    """(line number, line) of what is not code: fenced and indented blocks go."""
    fence = None
    blank_before = True
    in_list = False
    code = False
    for number, line in enumerate(text.splitlines(), 1):
        if fence:
            if re.match(r"^ {0,3}" + re.escape(fence[0]) + "{%d,}[ \t]*$" % len(fence), line):
                fence = None
            continue
        opening = FENCE.match(line)
        if opening:
            fence = opening.group(1)
            continue
        blank = not line.strip()
        indented = line.startswith("    ") or line.startswith("\t")
        # Four spaces in after a blank line start a code block, except in a list.
        if not blank and indented and (code or (blank_before and not in_list)):
            code = True
            continue
        if not blank:
            code = False
            if LIST_ITEM.match(line):
                in_list = True
            elif blank_before and not indented:
                in_list = False
        blank_before = blank
        yield number, line


def heading_text(markdown):
    """A heading's text as GitHub renders it: no markup, code spans' contents kept."""
    text = CODE_SPAN.sub(lambda m: m.group(2).strip().replace("*", "\0").replace("_", "\1"), markdown)
    text = re.sub(r"!\[([^\]]*)\]\([^)]*\)", "", text)
    text = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", text)
    text = re.sub(r"<[^>]+>", "", text)
    text = text.replace("*", "")
    text = re.sub(r"(?<![0-9A-Za-z])_+|_+(?![0-9A-Za-z])", "", text)
    return text.replace("\0", "*").replace("\1", "_")


def slug(text):
    """GitHub's anchor: lower case, spaces to hyphens, and only letters, marks,
    digits, hyphens and underscores kept."""
    kept = []
    for character in text.strip().lower():
        if character == " ":
            kept.append("-")
        elif character == "-" or unicodedata.category(character)[0] in "LMN" or \
                unicodedata.category(character) == "Pc":
            kept.append(character)
    return "".join(kept)


def anchors(path):
    """The anchors of a Markdown file's headings, with GitHub's -1, -2 for a
    name taken, and of its HTML elements' ids and names."""
    names = set()
    taken = {}
    lines = list(prose_lines(path.read_text(encoding="utf-8")))
    for index, (number, line) in enumerate(lines):
        heading = ATX_HEADING.match(line)
        text = (heading.group(2) or "") if heading else None
        following = lines[index + 1] if index + 1 < len(lines) else None
        if heading is None and following and following[0] == number + 1 and line.strip() and \
                not LIST_ITEM.match(line) and SETEXT_UNDERLINE.match(following[1]):
            text = line.strip()
        if text is not None:
            name = slug(heading_text(text))
            count = taken.get(name, 0)
            taken[name] = count + 1
            names.add(name if count == 0 else f"{name}-{count}")
        for match in HTML_ANCHOR.finditer(line):
            names.add(match.group(1)[1:-1])
    return names


def links(line):
    """The destinations linked on a line, in Markdown or in HTML."""
    outside_code = CODE_SPAN.sub(lambda m: " " * len(m.group(0)), line)
    for match in INLINE_LINK.finditer(outside_code):
        yield match.group(1).strip("<>")
    reference = REFERENCE.match(outside_code)
    if reference:
        yield reference.group(1).strip("<>")
    for match in HTML_LINK.finditer(outside_code):
        yield match.group(1)[1:-1]


def broken(root, page, target, anchor_cache):
    """Why a relative link of PAGE to TARGET leads nowhere, or None when it leads somewhere."""
    path_part, _, fragment = target.partition("#")
    path_part = urllib.parse.unquote(path_part)
    fragment = urllib.parse.unquote(fragment)
    if path_part.startswith("/"):
        return "a link from the site's root, which a checkout does not have"
    destination = (page.parent / path_part).resolve() if path_part else page
    if destination != root and root not in destination.parents:
        return "outside the tree"
    if not destination.exists():
        return "no such file"
    if path_part.endswith("/") and not destination.is_dir():
        return "not a folder"
    if fragment:
        if destination.suffix.lower() != ".md" or not destination.is_file():
            return "a #fragment of a file that has no headings"
        if destination not in anchor_cache:
            anchor_cache[destination] = anchors(destination)
        if fragment not in anchor_cache[destination]:
            return f"no heading #{fragment} in {destination.relative_to(root)}"
    return None


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent).resolve()
    pages = [root / "README.md", *sorted((root / "docs").glob("*.md"))]
    anchor_cache = {}
    faults = []
    followed = 0
    for page in pages:
        for number, line in prose_lines(page.read_text(encoding="utf-8")):
            for target in links(line):
                if SCHEME.match(target) or target.startswith("//"):
                    continue
                followed += 1
                why = broken(root, page, target, anchor_cache)
                if why:
                    faults.append(f"{page.relative_to(root)}:{number}: ({target}): {why}")
    for fault in faults:
        print(fault)
    print(f"links: {followed} relative links in {len(pages)} pages, {len(faults)} lead nowhere")
    return 1 if faults or followed == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
