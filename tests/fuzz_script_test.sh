#!/usr/bin/env bash
# ./fuzz.sh takes targets by their short names: one named fuzzes that one
# alone, and a name that matches none lists them all and exits 2. Run after
# the fuzz tree is built, so that it builds nothing anew.
set -uo pipefail
cd "$(dirname "$0")/.."
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

./fuzz.sh 1 lzss no_such_target >"$logs/wrong.out" 2>"$logs/wrong.err"
status=$?
[ "$status" = 2 ] || fail "a wrong name: exit status $status"
for name in lzss lzss_differential api_decode api_scaled spell_name; do
  grep -qw -- "$name" "$logs/wrong.err" || fail "a wrong name does not list $name: $(cat "$logs/wrong.err")"
done
grep -qF "no_such_target" "$logs/wrong.err" || fail "a wrong name is not named: $(cat "$logs/wrong.err")"
[ ! -s "$logs/wrong.out" ] || fail "a wrong name fuzzed: $(cat "$logs/wrong.out")"

./fuzz.sh 1 lzss api_decode >"$logs/named.out" 2>&1 || fail "lzss api_decode: $(cat "$logs/named.out")"
ran=$(sed -n 's/.*Test *#[0-9]*: \(fuzz\.[a-z_]*\) .*/\1/p' "$logs/named.out" | sort -u | paste -sd' ')
[ "$ran" = "fuzz.api_decode_fuzzer fuzz.lzss_fuzzer" ] || fail "lzss api_decode ran: $ran"

[ "$failures" -eq 0 ] && echo "fuzz.sh: all checks passed"
[ "$failures" -eq 0 ]
