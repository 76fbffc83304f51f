#!/usr/bin/env bash
# Fuzzes the plug-in for as long as you like: ./fuzz.sh [seconds per target]
# [target...]. The corpus grows in build/fuzz/fuzz-corpus; a crash, hang or
# leak leaves its input in build/fuzz/fuzz-artifacts. Keep such an input in
# tests/crashers/TARGET/ once it is fixed, and the ordinary tests replay it.
set -euo pipefail
cd "$(dirname "$0")"
tools/setup.sh
seconds=${1:-600}
shift || true
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DIFQUILL_FUZZ=ON \
  -DIFQUILL_SANITIZE=address,undefined -DFUZZ_SECONDS="$seconds" >/dev/null
cmake --build build/fuzz
filter=fuzz
[ $# -gt 0 ] && filter="fuzz\\.($(IFS='|'; echo "$*"))\$"
ctest --test-dir build/fuzz -R "$filter" -j "$(nproc)" -V | grep -E 'Test #|stat::|ERROR|SUMMARY|Done'
