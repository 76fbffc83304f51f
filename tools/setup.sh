#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian machine, once.
# Safe to run again: it only acts when something is missing.
set -euo pipefail

packages=(
  # both builds, the tests and the fuzzers
  cmake ninja-build g++ g++-mingw-w64-i686 g++-mingw-w64-x86-64 googletest libgtest-dev
  clang libclang-rt-dev
  # the Windows programs, run for real
  wine wine32:i386 wine64
  # the benchmark's comparisons
  zlib1g-dev liblz4-dev libbenchmark-dev g++-multilib valgrind
  # the converter and its checks; the release archive
  libz-mingw-w64-dev libpng-dev pngcheck zip unzip
  # the Windows Installer packages: built by wixl and changed by msibuild,
  # at the commit's time
  wixl msitools faketime
  # the desktop loader, its MIME type and thumbnails, and the GTK viewers and XFCE's
  # thumbnail service that the README names
  libgdk-pixbuf-2.0-dev libgdk-pixbuf2.0-bin shared-mime-info xdg-utils libglib2.0-bin
  xvfb eog gthumb gpicview tumbler x11-apps imagemagick
  # the glycin loader's tests, where GDBus plays glycin's side, and glycin's
  # system-call allow-list for the loader
  libglib2.0-dev libseccomp-dev
  # the cache of desktop entries by type that gio reads, for the viewers offered for shots
  desktop-file-utils
  # the Qt image plug-in for Qt 5 and Qt 6, the Qt viewers that the README names, and
  # Dolphin's image thumbnailer with the header of its interface
  qtbase5-dev qt6-base-dev gwenview lximage-qt qimgv kio-extras libkf5kio-dev
  # the imlib2 loader and the two viewers built on imlib2 that its tests run
  libimlib2-dev feh nsxiv
  # the page and the JavaScript module, and the browser their tests drive
  emscripten chromium fonts-ipafont-gothic
  # the Python package, built in a virtual environment that sees Debian's
  # Pillow and pytest; setuptools builds its wheel with python3-wheel
  python3-dev python3-venv python3-pip python3-setuptools python3-wheel python3-pil python3-pytest
  # the Debian packages, their checks, and the Python source distribution of the release
  debhelper dh-python python3-all-dev pkgconf lintian python3-build
  # the roots of the clean-machine test of the Debian packages
  debootstrap zstd
  # the README's pictures, made small (docs/images/make.sh)
  pngquant optipng
)
# Debian's Node.js only where there is none: another one may be installed.
# The page's npm tools come with its build (web/install-tools.sh).
command -v node >/dev/null || packages+=(nodejs npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "setup: missing packages: ${missing[*]}; run this as root to install them" >&2
  exit 1
fi
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
