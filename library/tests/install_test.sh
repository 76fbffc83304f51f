#!/usr/bin/env bash
# The library as another program gets it: installed under a prefix into a
# staging folder, as distributions stage it, then a C program built with
# nothing but the header and pkg-config, and one with CMake's find_package.
# The staging folder is then moved, and both are found again.
#   install_test.sh BUILD-TREE MAKE-BEST-SHOT REFERENCE-RAW WORK-FOLDER
set -euo pipefail
tree=$1 make_shot=$2 reference=$3 work=$4
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
fail() { echo "install test: $*" >&2; exit 1; }
rm -rf "$work"
mkdir -p "$work"

DESTDIR=$work/stage cmake --install "$tree" --component library --prefix /usr/local >/dev/null
outside=$(cd "$work/stage" && find . -type f ! -path './usr/local/*')
[ -z "$outside" ] || fail "files outside the prefix: $outside"
pc=$(find "$work/stage" -name ifquill.pc)
[ -n "$pc" ] || fail "no ifquill.pc"
shared=$(find "$work/stage" -name 'libifquill.so.1' -printf '%p\n')
[ -n "$shared" ] || fail "no libifquill.so.1"
find "$work/stage" -name libifquill.a | grep . >/dev/null || fail "no libifquill.a"
find "$work/stage" -name ifquill.h | grep . >/dev/null || fail "no ifquill.h"
readelf -d "$shared" | grep 'SONAME.*\[libifquill\.so\.1\]' >/dev/null || fail "the soname is not libifquill.so.1"
others=$(nm -D --defined-only "$shared" | awk '{print $3}' | grep -v '^ifquill_' || true)
[ -z "$others" ] || fail "the shared object exports more than ifquill_: $others"

shots=$work/shots
mkdir -p "$shots"
"$make_shot" "$shots/kind1.dat" --kind 1 --width 37 --height 5 --content noisy --seed 1 >/dev/null
"$make_shot" "$shots/kind2.dat" --kind 2 --width 33 --height 9 --spell $'\x90\xaf\x95\x84' --seed 2 >/dev/null
head -c 300 "$shots/kind2.dat" >"$shots/cut.dat"
"$make_shot" "$shots/narrow.dat" --kind 1 --width 0 --height 9 >/dev/null
head -c 103 "$shots/kind1.dat" >"$shots/short.dat"
printf 'PNG\r\n%0200d' 0 >"$shots/other.dat"

# Decodes every shot in every format exactly, and names each refusal.
check_program() {  # program, library folder
  local program=$1 libs=$2 format shot
  for shot in kind1 kind2 cut; do
    for format in rgb bgr rgba bgra; do
      cmp -s <(LD_LIBRARY_PATH=$libs "$program" --raw "$format" "$shots/$shot.dat") \
        <("$reference" "$format" "$shots/$shot.dat") || fail "$shot.dat in $format differs"
    done
  done
  LD_LIBRARY_PATH=$libs "$program" "$shots/kind2.dat" | grep -x 'SpellName: 星符' >/dev/null ||
    fail "the spell name does not read"
  for refusal in narrow:zero-width short:too-short other:wrong-magic; do
    shot=${refusal%%:*}
    ! LD_LIBRARY_PATH=$libs "$program" "$shots/$shot.dat" 2>"$work/error" ||
      fail "$shot.dat was not refused"
    grep -q "(${refusal#*:})" "$work/error" || fail "$shot.dat: $(cat "$work/error")"
  done
}

build_both() {  # prefix
  local prefix=$1 libdir
  libdir=$(dirname "$(find "$prefix" -name libifquill.so.1)")
  export PKG_CONFIG_LIBDIR
  PKG_CONFIG_LIBDIR=$(dirname "$(find "$prefix" -name ifquill.pc)")
  # shellcheck disable=SC2046
  cc -std=c99 -Wall -Werror "$source_dir/examples/shot_info.c" $(pkg-config --cflags --libs ifquill) \
    -o "$work/shot_info" || fail "the example does not build with pkg-config"
  check_program "$work/shot_info" "$libdir"

  mkdir -p "$work/user"
  cat >"$work/user/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.16)
project(user C)
find_package(ifquill 0.5 REQUIRED)
add_executable(shot_info "$source_dir/examples/shot_info.c")
target_link_libraries(shot_info PRIVATE ifquill::ifquill)
CMAKE
  rm -rf "$work/user/build"
  cmake -S "$work/user" -B "$work/user/build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null &&
    cmake --build "$work/user/build" >/dev/null || fail "find_package(ifquill) does not serve"
  check_program "$work/user/build/shot_info" "$libdir"
}

build_both "$work/stage/usr/local"
mv "$work/stage" "$work/moved"
build_both "$work/moved/usr/local"
echo "install test: the staged library serves pkg-config and CMake, moved or not"
