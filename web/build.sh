#!/usr/bin/env bash
# Builds the page and the JavaScript module over the core compiled to
# WebAssembly, twice: with WebAssembly SIMD (the decoder's SSE2 and SSSE3
# paths, which emscripten maps onto it) and without, for engines that lack it.
#
#   web/build.sh [output folder]     (default: build/web)
#
# Writes ifquill.html (the page, one file), ifquill.mjs (the module, one
# file), ifquill.d.ts, and package.json with the rest of the npm package.
# The same sources give the same bytes.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$(realpath -m "${1:-build/web}")
objects=$out/wasm
mkdir -p "$objects"

# Debian's emcc runs its optimizer under node, which finds acorn only here.
export NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs
command -v em++ >/dev/null || { echo "web build: em++ is missing (apt-get install emscripten)" >&2; exit 1; }
command -v node >/dev/null || { echo "web build: node is missing (apt-get install nodejs npm)" >&2; exit 1; }

web/install-tools.sh

# The library's core, as CMake builds it, with this platform's code page 932.
mapfile -t core < <(cat library/decoder_sources.txt library/library_sources.txt)
core+=(decode/heap.cpp texts/shot_texts.cpp texts/score_list.cpp texts/readable_name.cpp
       format/code_page_932_browser.cpp web/best_shot_web.cpp web/list_texts_web.cpp)
simd_paths=(decode/lzss_sse2.cpp decode/lzss_ssse3.cpp)
flags=(
  -std=c++17 -O3 -I"$root" -I"$root/include" -DIFQUILL_VERSION_TEXT="\"$(head -1 VERSION)\"" -Wall -Wextra -ffile-prefix-map="$root"/=
  -sMODULARIZE=1 -sEXPORT_ES6=1 -sENVIRONMENT=web -sFILESYSTEM=0
  # Small from the start, for the gallery's workers, each with a core of its
  # own: the core's own data, its stack, and a heap that holds a 640 x 480
  # shot's file, its thumbnail and the decoder's working memory. A larger
  # file, or a whole large picture, grows it.
  -sINITIAL_MEMORY=1MB -sTOTAL_STACK=64KB -sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=2GB
  -sEXPORTED_FUNCTIONS=_web_decode,_web_release,_web_is_best_shot,_web_read_info,_web_score_csv,_web_readable_name,_malloc,_free
  -sEXPORTED_RUNTIME_METHODS=[] -sINCOMING_MODULE_JS_API=[wasmBinary]
  -sTEXTDECODER=2 -sUSE_ES6_IMPORT_META=0
)
build_core() {  # name, extra flags and sources...
  local name=$1
  shift
  em++ "${flags[@]}" "$@" "${core[@]}" -o "$objects/$name.mjs"
}
build_core core-simd -msimd128 -mssse3 "${simd_paths[@]}" &
simd_build=$!
build_core core-plain &
plain_build=$!
wait "$simd_build"
wait "$plain_build"

node web/bundle.mjs "$objects" "$out"
