#!/usr/bin/env bash
# Measures the decoder side by side with its reference, memcpy, zlib and LZ4:
# natively on x86-64, and as the DLL's own i686 code under Wine; then counts
# instructions per output byte with callgrind, for -m32 and x86-64 builds.
#   ./bench.sh [--rounds N] [--case NAME]      (default: every case, 11 rounds)
set -euo pipefail
cd "$(dirname "$0")"
root=$PWD
tools/setup.sh
build() {  # directory, cmake arguments...
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" --target decode-benchmark >/dev/null
}
build build/native -DIFQUILL_SANITIZE=
build build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
build build/m32 -DCMAKE_C_FLAGS=-m32 -DCMAKE_CXX_FLAGS=-m32 -DBUILD_TESTING=OFF \
  -DIFQUILL_BENCH_COMPARE=OFF -DIFQUILL_CONVERT=OFF -DIFQUILL_SANITIZE=

echo "== native x86-64"
build/native/bin/decode-benchmark "$@"
echo
echo "== i686, the DLL's compiler and flags, under Wine"
(cd build/windows/bin && IFQUILL_WINEPREFIX=$root/build/windows/wine-prefix \
  "$root/tools/wine-run.sh" decode-benchmark.exe "$@")
echo
count() {  # label, binary, case, function pattern, extra arguments...
  local label=$1 binary=$2 case=$3 pattern=$4
  shift 4
  local out instructions bytes
  out=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "--toggle-collect=$pattern" \
    "$binary" --decode-once "$case" "$@" 2>&1)
  instructions=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' <<<"$out")
  bytes=$(sed -n 's/.*: \([0-9]*\) output bytes.*/\1/p' <<<"$out")
  awk -v l="$label" -v i="$instructions" -v b="$bytes" \
    'BEGIN { printf "  %-36s %12d instructions, %6.2f per byte\n", l, i, i / b }'
}
for case in 1920x1080-mixed 1920x1080-scenery; do
  echo "== instructions per output byte, $case (callgrind)"
  for arch in m32 native; do
    binary=build/$arch/bin/decode-benchmark
    for path in ssse3 sse2 plain; do
      count "$arch DecodeLzssRows ($path)" "$binary" "$case" 'DecodeLzssRows*' --path "$path"
    done
    count "$arch reference" "$binary" "$case" 'DecodeLzssReference*' --reference
  done
done
