#!/usr/bin/env bash
# Runs every test: native (plain, under AddressSanitizer with
# UndefinedBehaviorSanitizer, and under ThreadSanitizer), each fuzz target for
# a bounded time, against the real ifquill.spi under 32-bit Wine and the real
# ifquill.sph under 64-bit Wine, and the releases: reproducible, lintian-clean
# Debian packages, Windows Installer packages that install and uninstall
# under Wine, a source tarball that builds and an sdist that installs.
set -uo pipefail
cd "$(dirname "$0")"
tools/setup.sh || exit 1
jobs=$(nproc)

configure() {  # directory, cmake arguments...
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null && cmake --build "$dir" -j "$jobs" >/dev/null
}

passed=0
failed=0
count_ctest() {  # log of a ctest run
  local line
  line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$1" | tail -1)
  if [[ $line =~ ([0-9]+)\ tests?\ failed\ out\ of\ ([0-9]+) ]]; then
    failed=$((failed + BASH_REMATCH[1]))
    passed=$((passed + BASH_REMATCH[2] - BASH_REMATCH[1]))
  else
    failed=$((failed + 1))
  fi
}
run_ctest() {  # directory
  local log
  log=$(mktemp)
  ctest --test-dir "$1" --output-on-failure -j "$jobs" 2>&1 | tee "$log"
  count_ctest "$log"
  rm -f "$log"
}

build_failed() {
  echo "test: the build in $1 failed" >&2
  failed=$((failed + 1))
}

configure build/native -DIFQUILL_SANITIZE= || build_failed build/native
run_ctest build/native
configure build/sanitize -DIFQUILL_SANITIZE=address,undefined || build_failed build/sanitize
run_ctest build/sanitize
configure build/tsan -DIFQUILL_SANITIZE=thread || build_failed build/tsan
run_ctest build/tsan
CC=clang CXX=clang++ configure build/fuzz -DIFQUILL_FUZZ=ON -DIFQUILL_SANITIZE=address,undefined \
  -DFUZZ_SECONDS="${IFQUILL_FUZZ_SECONDS:-30}" || build_failed build/fuzz
run_ctest build/fuzz
if tests/fuzz_script_test.sh; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
configure build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake || build_failed build/windows
configure build/windows64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake ||
  build_failed build/windows64
# The two Wine trees and the releases at once: the Wine tests mostly
# wait on Wine, each in prefixes of its own, while the release builds.
logs=$(mktemp -d)
ctest --test-dir build/windows --output-on-failure -j "$jobs" >"$logs/windows" 2>&1 &
ctest --test-dir build/windows64 --output-on-failure -j "$jobs" >"$logs/windows64" 2>&1 &
tests/release_test.sh >"$logs/release" 2>&1 && echo passed >"$logs/release-status" &
wait
for tree in windows windows64; do
  cat "$logs/$tree"
  count_ctest "$logs/$tree"
done
cat "$logs/release"
if [ -f "$logs/release-status" ]; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
rm -rf "$logs"

echo
echo "ifquill tests: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
