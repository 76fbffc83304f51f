"""Builds the extension with the library's own core compiled in.

The core's sources are read from the lists that the CMake and web builds
read, so the package needs nothing built or installed first. setuptools
builds in place (pip does since 21.3), so they are found beside this folder
in a checkout, and in core/ in the source distribution.

With IFQUILL_SYSTEM_LIBRARY=1 the extension links the installed libifquill
(found by pkg-config) instead, as a distribution's package does.
"""
import os
import shlex
import subprocess
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext
from setuptools.command.sdist import sdist

here = Path(__file__).resolve().parent
candidates = (here / "core", here.parent)
root = next((folder for folder in candidates if (folder / "library" / "library_sources.txt").is_file()), None)
if root is None:
    raise SystemExit(
        f"ifquill: the library's sources are neither in {here / 'core'} nor beside {here}; "
        "build the package from an ifquill checkout or its source distribution"
    )
system_library = os.environ.get("IFQUILL_SYSTEM_LIBRARY") == "1"


def from_root(*paths):
    # setuptools takes only paths relative to this folder.
    return [os.path.relpath(root / path, here) for path in paths]


def source_list(name):
    return from_root(*(root / "library" / name).read_text().split())


version = (root / "VERSION").read_text().split()[0]
core_sources = (
    source_list("decoder_sources.txt")
    + source_list("library_sources.txt")
    + from_root("decode/heap.cpp", "format/code_page_932_iconv.cpp")
)
# Only these two may use SSE2 and SSSE3; the decoder picks them at run time
# when the processor has them.
core_groups = [
    (core_sources, []),
    (from_root("decode/lzss_sse2.cpp"), ["-msse2"]),
    (from_root("decode/lzss_ssse3.cpp"), ["-mssse3"]),
]
core_flags = ["-std=c++17", "-fvisibility=hidden", "-fvisibility-inlines-hidden"]
core_headers = from_root(
    *(path for folder in ("include", "decode", "format") for path in sorted((root / folder).glob("*.h")))
)


def pkg_config(option):
    result = subprocess.run(["pkg-config", option, "ifquill"], check=True, capture_output=True, text=True)
    return shlex.split(result.stdout)


class BuildWithCore(build_ext):
    """Compiles the core, each group of sources with its flags, into the extension."""

    def build_extension(self, extension):
        if system_library:
            extension.extra_compile_args += pkg_config("--cflags")
            extension.extra_link_args += pkg_config("--libs")
            super().build_extension(extension)
            return
        # The sources' paths may begin with "../": the objects land one folder up.
        output_dir = os.path.join(self.build_temp, "core", here.name)
        os.makedirs(output_dir, exist_ok=True)
        extension.extra_objects = [
            path
            for sources, flags in core_groups
            for path in self.compiler.compile(
                sources,
                output_dir=output_dir,
                macros=[("IFQUILL_VERSION_TEXT", f'"{version}"')],
                include_dirs=from_root("."),
                extra_postargs=core_flags + flags,
                depends=core_headers,
            )
        ]
        super().build_extension(extension)


class SdistWithCore(sdist):
    """Puts the core's sources into core/ of the source distribution, so that
    it builds with a C++ compiler alone."""

    def make_release_tree(self, base_dir, files):
        super().make_release_tree(base_dir, files)
        lists = [root / "library" / name for name in ("decoder_sources.txt", "library_sources.txt")]
        core_files = [here / path for path in [p for sources, _ in core_groups for p in sources] + core_headers]
        for path in lists + [root / "VERSION", root / "LICENSE"] + core_files:
            target = Path(base_dir, "core", path.resolve().relative_to(root))
            self.mkpath(str(target.parent))
            self.copy_file(str(path), str(target))


extension = Extension(
    "ifquill._ifquill",
    sources=["extension/ifquill_module.c"],
    extra_link_args=["-Wl,--version-script=extension/exports.map"],
    # setuptools relinks only when one of these is newer than the extension.
    depends=[path for sources, _ in core_groups for path in sources]
    + core_headers
    + ["extension/exports.map"],
)
if not system_library:
    extension.include_dirs = from_root("include")
    # Linked with the C++ runtime that the core compiled in needs.
    extension.language = "c++"

setup(version=version, ext_modules=[extension], cmdclass={"build_ext": BuildWithCore, "sdist": SdistWithCore})
