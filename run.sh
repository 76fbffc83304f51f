#!/usr/bin/env bash
# Builds ifquill.spi and ifquill.sph and opens best-shot pictures through
# them, as viewers would: our host built for 32 bits loads the .spi, built
# for 64 bits the .sph. It opens a sample of each kind made by our own
# generator, then any .dat files given on the command line. Then it opens the
# same pictures through the WIC codec, converts them to PNG with
# ifquill-convert, reads them through libifquill installed as other programs
# get it and through the Python package, builds the Qt plug-ins, and builds
# the page and the JavaScript module.
set -euo pipefail
cd "$(dirname "$0")"
root=$PWD
tools/setup.sh

jobs=$(nproc)
for tree in windows:mingw-i686 windows64:mingw-x86_64; do
  cmake -S . -B "build/${tree%%:*}" -G Ninja -DCMAKE_TOOLCHAIN_FILE="cmake/${tree#*:}.cmake" >/dev/null
  cmake --build "build/${tree%%:*}" -j "$jobs" --target ifquill ifquill-host ifquill-convert \
    ifquill-info ifquill-wic ifquill-wic-viewer
done
cmake -S . -B build/native -G Ninja -DIFQUILL_SANITIZE= >/dev/null
qt_modules=()
for major in 5 6; do
  grep -q "^ifquill_qt$major:" <(cmake --build build/native --target help) && qt_modules+=("ifquill_qt$major")
done
cmake --build build/native -j "$jobs" --target make-best-shot ifquill-convert ifquill-info ifquill_shared \
  ifquill_static "${qt_modules[@]}"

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

for tree in windows:ifquill.spi windows64:ifquill.sph; do
  bin=$root/build/${tree%%:*}/bin
  echo
  echo "plug-in: $bin/${tree#*:} (copy it into your viewer's plug-in folder)"
  echo
  (cd "$bin" && IFQUILL_WINEPREFIX=$root/build/${tree%%:*}/wine-prefix \
    "$root/tools/wine-run.sh" ifquill-host.exe --plugin "${tree#*:}" "${pictures[@]}")
done

# The codec, registered in a prefix of its own as install.cmd registers it,
# and the pictures opened through Windows' own imaging component.
for tree in windows:ifquill-wic-x86.dll:win32 windows64:ifquill-wic-x64.dll:win64; do
  IFS=: read -r folder codec width <<<"$tree"
  bin=$root/build/$folder/bin
  echo
  echo "codec: $bin/$codec (install.cmd from ./release.sh's archive registers it on Windows)"
  echo
  (cd "$bin" && export IFQUILL_WINEPREFIX=$root/build/$folder/wic-demo-prefix \
      IFQUILL_WINEARCH=$width &&
    "$root/tools/wine-run.sh" regsvr32 /s "$codec" &&
    "$root/tools/wine-run.sh" ifquill-wic-viewer.exe "${pictures[@]}")
done

echo
echo "converter: $root/build/native/bin/ifquill-convert (for Windows: $root/build/windows/bin/ifquill-convert.exe)"
echo
build/native/bin/ifquill-convert --force "$samples"/shot-kind1.dat "$samples"/shot-kind2.dat "$@"

echo
echo "score book: $root/build/native/bin/ifquill-info (for Windows: $root/build/windows/bin/ifquill-info.exe)"
echo
build/native/bin/ifquill-info "$samples"/shot-kind1.dat "$samples"/shot-kind2.dat "$@"

echo
# The library as another program gets it: installed, and our example built
# against its header and pkg-config alone.
stage=$root/build/library-stage
rm -rf "$stage"
cmake --install build/native --component library --prefix "$stage" >/dev/null
pc_folder=$(dirname "$(find "$stage" -name ifquill.pc)")
# shellcheck disable=SC2046
cc -std=c99 examples/shot_info.c $(PKG_CONFIG_LIBDIR=$pc_folder pkg-config --cflags --libs ifquill) \
  -Wl,-rpath,"$(dirname "$pc_folder")" -o build/shot_info
echo "library: $stage, with examples/shot_info.c built against it as build/shot_info"
echo
build/shot_info "$samples"/shot-kind1.dat "$samples"/shot-kind2.dat "$@"

echo
venv=$root/build/python-venv
[ -x "$venv/bin/python" ] || /usr/bin/python3 -m venv --system-site-packages "$venv"
"$venv/bin/python" -m pip install --quiet --no-build-isolation --no-index ./python
echo "python: $venv/bin/python, with the package ifquill and its Pillow plug-in"
echo
"$venv/bin/python" -m ifquill "$samples"/shot-kind1.dat "$samples"/shot-kind2.dat "$@"
"$venv/bin/python" -c '
import sys, ifquill
from PIL import Image
for name in sys.argv[1:]:
    with Image.open(name) as image:
        print(f"{name}: Pillow opens it as {image.format}, {image.mode} {image.size[0]} x {image.size[1]}")' \
  "$samples"/shot-kind1.dat "$samples"/shot-kind2.dat

if [ ${#qt_modules[@]} -ne 0 ]; then
  echo
  for module in "${qt_modules[@]}"; do
    echo "qt: $root/build/native/qt${module#ifquill_qt}/imageformats/libifquill_qt.so"
  done
  echo "    (cmake --install build/native --component qt --prefix /usr installs them for KDE)"
fi

echo
web/build.sh build/web
echo "page: $root/build/web/ifquill.html (open it in a browser, and drop shots on it)"
echo "module: $root/build/web/ifquill.mjs, for browsers and Node.js; npm pack there makes its package"
node --input-type=module -e '
  const { decodeBestShot } = await import(process.argv[1]);
  for (const file of process.argv.slice(2)) {
    const shot = decodeBestShot((await import("node:fs")).readFileSync(file));
    console.log(`${file}: ${shot.width} x ${shot.height}, ${shot.text.replaceAll("\n", "; ")}`);
  }' "$root/build/web/ifquill.mjs" "$samples"/shot-kind1.dat "$samples"/shot-kind2.dat
