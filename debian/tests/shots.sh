# shellcheck shell=bash
# shellcheck disable=SC2034  # score: for the tests that source this
# Sourced by the tests: shots of both kinds made by our generator, and the
# example program built with pkg-config alone, whose raw RGB is what every
# front-end must give. Nothing is set in the environment: the installed
# packages must be found where the system looks.
set -euo pipefail
work=${AUTOPKGTEST_TMP:-$(mktemp -d)}
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
fail() { echo "$(basename "$0"): $*" >&2; exit 1; }
unset QT_PLUGIN_PATH GDK_PIXBUF_MODULE_FILE GDK_PIXBUF_MODULEDIR PYTHONPATH LD_LIBRARY_PATH \
  PKG_CONFIG_PATH XDG_DATA_DIRS

# A program of ours that writes shots with our encoder.
build_shot_writer() {  # program, its sources...
  local program=$1 sources=("${@:2}" tools/best_shot_writer.cpp tools/lzss_encoder.cpp)
  g++ -std=c++17 -O2 -I"$source_dir" "${sources[@]/#/$source_dir/}" -o "$work/$program"
}
build_shot_writer make-best-shot tools/make_best_shot.cpp
# shellcheck disable=SC2046
cc -std=c99 -Wall -Werror "$source_dir/examples/shot_info.c" $(pkg-config --cflags --libs ifquill) \
  -o "$work/shot_info" || fail "the example does not build with pkg-config"
"$work/make-best-shot" "$work/kind1.dat" --kind 1 --width 37 --height 5 --score 1234567 \
  --content noisy --seed 1 >/dev/null
"$work/make-best-shot" "$work/kind2.dat" --kind 2 --width 33 --height 9 --score 7654321 \
  --spell $'\x90\xaf\x95\x84' --seed 2 >/dev/null
declare -A score=([kind1]=1234567 [kind2]=7654321)
for shot in kind1 kind2; do
  "$work/shot_info" --raw rgb "$work/$shot.dat" >"$work/$shot.rgb"
done
