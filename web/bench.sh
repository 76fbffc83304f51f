#!/usr/bin/env bash
# Measures the JavaScript module and the page:
#  - in Node, the module's decode of the 1920 x 1080 scenery shot, SIMD and
#    plain builds, side by side with Node's zlib inflating the same picture
#    as PNG rows (level 6) and with the native DecodeLzssRows;
#  - in Chromium, a folder of 1,000 shots of 640 x 480 given to the page:
#    with its pool of workers (also with the List shown), with one worker,
#    with no worker, and as PNG files through the same pool; the time to the
#    first thumbnail and to the whole gallery, the peak memory of the page
#    and its workers (JavaScript heap, buffers and WebAssembly memory, and
#    the renderer processes') and the long tasks, with and without SIMD
#    (web/bench/gallery_bench.mjs).
#   web/bench.sh [--rounds N] [--gallery-rounds N] [--shots N]
#                                (default: 11 rounds, 3 gallery rounds, 1,000 shots)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=11
gallery_rounds=3
shots=1000
while [ $# -gt 0 ]; do
  case $1 in
    --rounds) rounds=$2; shift 2 ;;
    --gallery-rounds) gallery_rounds=$2; shift 2 ;;
    --shots) shots=$2; shift 2 ;;
    *) echo "usage: web/bench.sh [--rounds N] [--gallery-rounds N] [--shots N]" >&2; exit 2 ;;
  esac
done
tools/setup.sh
cmake -S . -B build/native -G Ninja -DIFQUILL_SANITIZE= >/dev/null
cmake --build build/native --target make-best-shot make-web-fixtures web-bench-native ifquill-convert >/dev/null
web/build.sh build/web
bench=build/web-bench
mkdir -p "$bench"
# The benchmark's module with one core under both names, for each build;
# and the page with its thumbnails made from PNG files instead.
NODE_PATH= node --input-type=module -e '
  import { writeFileSync } from "node:fs";
  const { bundle, page, web } = await import(process.argv[1]);
  for (const core of ["simd", "plain"]) {
    writeFileSync(`${process.argv[3]}/ifquill-${core}.mjs`, await bundle("ifquill.js", process.argv[2], { core }));
  }
  writeFileSync(`${process.argv[3]}/png-gallery.html`,
                await page(process.argv[2], { substitutes: { "thumbnail.js": `${web}/bench/png_thumbnail.js` } }));
  ' "$PWD/web/bundling.mjs" build/web/wasm "$bench"
# The decode benchmark's scenery picture: the same seed, width + content.
build/native/bin/make-best-shot "$bench/scenery-1920x1080.dat" --kind 1 --width 1920 --height 1080 \
  --content scenery --seed 1923 >/dev/null
gallery=$bench/gallery-$shots
[ -d "$gallery" ] || build/native/bin/make-web-fixtures --gallery "$gallery" "$shots"
# The same pictures as the converter writes them.
[ -d "$gallery-png" ] || build/native/bin/ifquill-convert -q -o "$gallery-png" "$gallery"

echo "== Node $(node --version): the module against zlib and the native decoder"
node web/bench/module_bench.mjs "$bench/scenery-1920x1080.dat" build/native/bin/web-bench-native \
  "$bench/ifquill-simd.mjs" "$bench/ifquill-plain.mjs" "$rounds"
echo
echo "== $(chromium --version 2>/dev/null | head -1): the page's gallery, on $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
node web/bench/gallery_bench.mjs build/web/ifquill.html "$bench/png-gallery.html" "$gallery" "$gallery-png" \
  --rounds "$gallery_rounds"
echo "load afterwards: $(cut -d' ' -f1-3 /proc/loadavg)"
