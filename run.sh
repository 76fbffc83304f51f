#!/usr/bin/env bash
# Builds ifquill.spi and ifquill.sph and opens best-shot pictures through
# them, as viewers would: our host built for 32 bits loads the .spi, built
# for 64 bits the .sph. It opens a sample of each kind made by our own
# generator, then any .dat files given on the command line. Then converts
# the same pictures to PNG with ifquill-convert, and builds the page and the
# JavaScript module.
set -euo pipefail
cd "$(dirname "$0")"
root=$PWD
tools/setup.sh

jobs=$(nproc)
for tree in windows:mingw-i686 windows64:mingw-x86_64; do
  cmake -S . -B "build/${tree%%:*}" -G Ninja -DCMAKE_TOOLCHAIN_FILE="cmake/${tree#*:}.cmake" >/dev/null
  cmake --build "build/${tree%%:*}" -j "$jobs" --target ifquill ifquill-host ifquill-convert \
    ifquill-wic ifquill-wic-viewer
done
cmake -S . -B build/native -G Ninja -DIFQUILL_SANITIZE= >/dev/null
cmake --build build/native -j "$jobs" --target make-best-shot ifquill-convert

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
web/build.sh build/web
echo "page: $root/build/web/ifquill.html (open it in a browser, and drop shots on it)"
echo "module: $root/build/web/ifquill.mjs, for browsers and Node.js; npm pack there makes its package"
node --input-type=module -e '
  const { decodeBestShot } = await import(process.argv[1]);
  for (const file of process.argv.slice(2)) {
    const shot = decodeBestShot((await import("node:fs")).readFileSync(file));
    console.log(`${file}: ${shot.width} x ${shot.height}, ${shot.text.replaceAll("\n", "; ")}`);
  }' "$root/build/web/ifquill.mjs" "$samples"/shot-kind1.dat "$samples"/shot-kind2.dat
