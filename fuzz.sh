#!/usr/bin/env bash
# Fuzzes the plug-in for as long as you like: ./fuzz.sh [seconds per target]
# [target...], a target by its short name (lzss, api_decode, ...; a wrong
# name lists them all); with none, every target. The corpus grows in
# build/fuzz/fuzz-corpus; a crash, hang or leak leaves its input in
# build/fuzz/fuzz-artifacts. Keep such an input in tests/crashers/TARGET/
# once it is fixed, and the ordinary tests replay it.
set -euo pipefail
cd "$(dirname "$0")"
seconds=${1:-600}
if ! [[ $seconds =~ ^[0-9]+$ ]]; then
  echo "fuzz.sh: the seconds per target come first, as a whole number, not '$seconds'" >&2
  exit 2
fi
shift || true
tools/setup.sh
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DIFQUILL_FUZZ=ON \
  -DIFQUILL_SANITIZE=address,undefined -DFUZZ_SECONDS="$seconds" >/dev/null
# The targets as the build defines them, by their tests fuzz.NAME_fuzzer.
mapfile -t targets < <(ctest --test-dir build/fuzz -N | sed -n 's/^ *Test *#[0-9]*: fuzz\.\(.*\)_fuzzer$/\1/p')
for name in "$@"; do
  if ! printf '%s\n' "${targets[@]}" | grep -xF -- "$name" >/dev/null; then
    echo "fuzz.sh: no target is named '$name'; the targets are: ${targets[*]}" >&2
    exit 2
  fi
done
cmake --build build/fuzz
filter=fuzz
[ $# -gt 0 ] && filter="^fuzz\\.($(IFS='|'; echo "$*"))_fuzzer\$"
ctest --test-dir build/fuzz -R "$filter" -j "$(nproc)" -V | grep -E 'Test #|stat::|ERROR|SUMMARY|Done'
