#!/usr/bin/env bash
# Builds ifquill.spi and opens best-shot pictures through it, as a viewer
# would: a sample of each kind made by our own generator, then any .dat
# files given on the command line. Then converts the same pictures to PNG
# with ifquill-convert.
set -euo pipefail
cd "$(dirname "$0")"
root=$PWD
tools/setup.sh

cmake -S . -B build/windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake >/dev/null
cmake --build build/windows --target ifquill ifquill-host ifquill-convert
cmake -S . -B build/native -G Ninja -DIFQUILL_SANITIZE= >/dev/null
cmake --build build/native --target make-best-shot ifquill-convert

samples=build/samples
mkdir -p "$samples"
build/native/bin/make-best-shot "$samples/shot-kind1.dat" --kind 1 --width 640 --height 480 \
  --score 1234567 --slow 2.5 --content mixed --seed 1
build/native/bin/make-best-shot "$samples/shot-kind2.dat" --kind 2 --width 640 --height 480 \
  --score 4294967295 --slow 0.75 --spell "Star Sign \"Dream Sky\"" --content flat --seed 2

# Windows paths for Wine: its drive Z: is the Linux root.
windows_path() { local p; p=$(realpath "$1"); echo "Z:${p//\//\\}"; }
pictures=("$(windows_path "$samples/shot-kind1.dat")" "$(windows_path "$samples/shot-kind2.dat")")
for file in "$@"; do pictures+=("$(windows_path "$file")"); done

echo
echo "plug-in: $root/build/windows/bin/ifquill.spi (copy it into your viewer's plug-in folder)"
echo
export IFQUILL_WINEPREFIX=$root/build/windows/wine-prefix
(cd build/windows/bin && "$root/tools/wine-run.sh" ifquill-host.exe --plugin ifquill.spi "${pictures[@]}")

echo
echo "converter: $root/build/native/bin/ifquill-convert (for Windows: $root/build/windows/bin/ifquill-convert.exe)"
echo
build/native/bin/ifquill-convert --force "$samples" "$@"
