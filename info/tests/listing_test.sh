#!/usr/bin/env bash
# ifquill-info on a score book made by our generator: a table of listings
# (every sort, --best with ties, the three formats), then what a user gets
# wrong, an unreadable file, and the counts on stderr.
#   listing_test.sh IFQUILL_INFO MAKE_BEST_SHOT WORK_FOLDER
set -uo pipefail
info=$(realpath "$1")
make_shot=$(realpath "$2")
work=$3
here=$(dirname "$(realpath "$0")")
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1
"$here/make_score_book.sh" "$make_shot" book || exit 1

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# listing ARGS... <<EXPECTED: stdout must be EXPECTED, byte for byte, stderr
# the counts, the status 0. CSV is written here with LF; the byte-order mark
# and the CRs are added for the check.
listing() {
  if [[ " $* " == *" --csv "* ]]; then
    { printf '\xEF\xBB\xBF'; sed 's/$/\r/'; } >expected
  else
    cat >expected
  fi
  "$info" "$@" book >listed 2>stderr
  local status=$?
  [ "$status" = 0 ] || fail "$*: exit status $status"
  cmp -s listed expected || fail "$*: listed
$(cat -A listed)
expected
$(cat -A expected)"
  [ "$(cat stderr)" = "9 listed, 2 skipped (not a best shot), 0 failed" ] ||
    fail "$*: stderr: $(cat stderr)"
}

listing <<'EOF'
file                 kind  width  height  score      slow  spell_name
book/a.dat              1      8       6    500  2.500000
book/b.dat              2      8       6    900  1.250000  星符「ドリーム」
book/c,"d".dat          2      8       6    300  0.500000  Star, "Sign"
book/deeper/cut.dat     2     64      64    900  4.000000  星符「ドリーム」
book/deeper/e.dat       2      8       6   1900  0.000000  \x83X\x83
book/deeper/f.dat       2      8       6    700  3.000000  Star, "Sign"
book/deeper/g.dat       2      8       6    900       nan  星符「ドリーム」
book/deeper-h.dat       2      8       6    100  0.750000
book/renamed.bin        1      8       6   2000  0.500000
EOF

listing --csv <<'EOF'
file,kind,width,height,score,slow,spell_name
book/a.dat,1,8,6,500,2.500000,
book/b.dat,2,8,6,900,1.250000,星符「ドリーム」
"book/c,""d"".dat",2,8,6,300,0.500000,"Star, ""Sign"""
book/deeper/cut.dat,2,64,64,900,4.000000,星符「ドリーム」
book/deeper/e.dat,2,8,6,1900,0.000000,\x83X\x83
book/deeper/f.dat,2,8,6,700,3.000000,"Star, ""Sign"""
book/deeper/g.dat,2,8,6,900,nan,星符「ドリーム」
book/deeper-h.dat,2,8,6,100,0.750000,
book/renamed.bin,1,8,6,2000,0.500000,
EOF

listing --csv --sort score <<'EOF'
file,kind,width,height,score,slow,spell_name
book/renamed.bin,1,8,6,2000,0.500000,
book/deeper/e.dat,2,8,6,1900,0.000000,\x83X\x83
book/b.dat,2,8,6,900,1.250000,星符「ドリーム」
book/deeper/cut.dat,2,64,64,900,4.000000,星符「ドリーム」
book/deeper/g.dat,2,8,6,900,nan,星符「ドリーム」
book/deeper/f.dat,2,8,6,700,3.000000,"Star, ""Sign"""
book/a.dat,1,8,6,500,2.500000,
"book/c,""d"".dat",2,8,6,300,0.500000,"Star, ""Sign"""
book/deeper-h.dat,2,8,6,100,0.750000,
EOF

listing --csv --sort slow <<'EOF'
file,kind,width,height,score,slow,spell_name
book/deeper/e.dat,2,8,6,1900,0.000000,\x83X\x83
"book/c,""d"".dat",2,8,6,300,0.500000,"Star, ""Sign"""
book/renamed.bin,1,8,6,2000,0.500000,
book/deeper-h.dat,2,8,6,100,0.750000,
book/b.dat,2,8,6,900,1.250000,星符「ドリーム」
book/a.dat,1,8,6,500,2.500000,
book/deeper/f.dat,2,8,6,700,3.000000,"Star, ""Sign"""
book/deeper/cut.dat,2,64,64,900,4.000000,星符「ドリーム」
book/deeper/g.dat,2,8,6,900,nan,星符「ドリーム」
EOF

listing --csv --sort spell <<'EOF'
file,kind,width,height,score,slow,spell_name
book/renamed.bin,1,8,6,2000,0.500000,
book/a.dat,1,8,6,500,2.500000,
book/deeper-h.dat,2,8,6,100,0.750000,
book/deeper/f.dat,2,8,6,700,3.000000,"Star, ""Sign"""
"book/c,""d"".dat",2,8,6,300,0.500000,"Star, ""Sign"""
book/deeper/e.dat,2,8,6,1900,0.000000,\x83X\x83
book/b.dat,2,8,6,900,1.250000,星符「ドリーム」
book/deeper/cut.dat,2,64,64,900,4.000000,星符「ドリーム」
book/deeper/g.dat,2,8,6,900,nan,星符「ドリーム」
EOF

listing --best <<'EOF'
file               kind  width  height  score      slow  spell_name        shots
book/renamed.bin      1      8       6   2000  0.500000                        3
book/deeper/f.dat     2      8       6    700  3.000000  Star, "Sign"          2
book/deeper/e.dat     2      8       6   1900  0.000000  \x83X\x83             1
book/b.dat            2      8       6    900  1.250000  星符「ドリーム」      3
EOF

# --best names a spell's row by its best shot: --sort name orders by that
# file, and so do ties under the other sorts.
listing --best --sort name <<'EOF'
file               kind  width  height  score      slow  spell_name        shots
book/b.dat            2      8       6    900  1.250000  星符「ドリーム」      3
book/deeper/e.dat     2      8       6   1900  0.000000  \x83X\x83             1
book/deeper/f.dat     2      8       6    700  3.000000  Star, "Sign"          2
book/renamed.bin      1      8       6   2000  0.500000                        3
EOF

listing --csv --best --sort score <<'EOF'
file,kind,width,height,score,slow,spell_name,shots
book/renamed.bin,1,8,6,2000,0.500000,,3
book/deeper/e.dat,2,8,6,1900,0.000000,\x83X\x83,1
book/b.dat,2,8,6,900,1.250000,星符「ドリーム」,3
book/deeper/f.dat,2,8,6,700,3.000000,"Star, ""Sign""",2
EOF

listing --json <<'EOF'
[
  {"file": "book/a.dat", "kind": 1, "width": 8, "height": 6, "score": 500, "slow": 2.500000, "spell_name": null},
  {"file": "book/b.dat", "kind": 2, "width": 8, "height": 6, "score": 900, "slow": 1.250000, "spell_name": "星符「ドリーム」"},
  {"file": "book/c,\"d\".dat", "kind": 2, "width": 8, "height": 6, "score": 300, "slow": 0.500000, "spell_name": "Star, \"Sign\""},
  {"file": "book/deeper/cut.dat", "kind": 2, "width": 64, "height": 64, "score": 900, "slow": 4.000000, "spell_name": "星符「ドリーム」"},
  {"file": "book/deeper/e.dat", "kind": 2, "width": 8, "height": 6, "score": 1900, "slow": 0.000000, "spell_name": "\\x83X\\x83"},
  {"file": "book/deeper/f.dat", "kind": 2, "width": 8, "height": 6, "score": 700, "slow": 3.000000, "spell_name": "Star, \"Sign\""},
  {"file": "book/deeper/g.dat", "kind": 2, "width": 8, "height": 6, "score": 900, "slow": null, "spell_name": "星符「ドリーム」"},
  {"file": "book/deeper-h.dat", "kind": 2, "width": 8, "height": 6, "score": 100, "slow": 0.750000, "spell_name": ""},
  {"file": "book/renamed.bin", "kind": 1, "width": 8, "height": 6, "score": 2000, "slow": 0.500000, "spell_name": null}
]
EOF

listing --json --best --sort spell <<'EOF'
[
  {"file": "book/renamed.bin", "kind": 1, "width": 8, "height": 6, "score": 2000, "slow": 0.500000, "spell_name": null, "shots": 3},
  {"file": "book/deeper/f.dat", "kind": 2, "width": 8, "height": 6, "score": 700, "slow": 3.000000, "spell_name": "Star, \"Sign\"", "shots": 2},
  {"file": "book/deeper/e.dat", "kind": 2, "width": 8, "height": 6, "score": 1900, "slow": 0.000000, "spell_name": "\\x83X\\x83", "shots": 1},
  {"file": "book/b.dat", "kind": 2, "width": 8, "height": 6, "score": 900, "slow": 1.250000, "spell_name": "星符「ドリーム」", "shots": 3}
]
EOF

# Every JSON listing parses, as a JSON reader takes it.
if command -v python3 >/dev/null; then
  "$info" -q --json --best book | python3 -c 'import json, sys; json.load(sys.stdin)' ||
    fail "--json --best does not parse"
  # A Linux file name may be any bytes; JSON holds UTF-8 alone.
  mkdir odd && cp book/a.dat $'odd/\xff\xe3\x81.dat' && cp book/b.dat 'odd/ドリーム.dat'
  "$info" -q --json odd >odd.json
  python3 -c 'import json, sys
files = [shot["file"] for shot in json.load(open(sys.argv[1], encoding="utf-8"))]
assert files == ["odd/ドリーム.dat", "odd/\ufffd\ufffd\ufffd.dat"], files' odd.json ||
    fail "--json with a file name that is not UTF-8: $(cat -A odd.json)"
fi

# run NAME ARGS...: stdout, stderr and status in NAME.*
run() {
  local name=$1
  shift
  "$info" "$@" >"$name.out" 2>"$name.err"
  echo $? >"$name.status"
}
expect_status() { [ "$(cat "$1.status")" = "$2" ] || fail "$1: exit status $(cat "$1.status"), expected $2"; }
expect_line() { grep -qF -- "$2" "$1" || fail "$1 lacks: $2 (it holds: $(cat "$1"))"; }

# PATHs as given, a file among them, the same file twice listed once;
# -v names what is skipped, -q leaves stderr empty.
run paths -v --csv book/renamed.bin book/deeper/ book/renamed.bin
expect_status paths 0
[ "$(sed -n '2s/,.*//p;3s/,.*//p' paths.out | tr -d '\r' | tr '\n' ' ')" = "book/renamed.bin book/deeper/cut.dat " ] ||
  fail "paths: $(cat paths.out)"
[ "$(grep -c . paths.out)" = 6 ] || fail "paths: $(cat paths.out)"
expect_line paths.err "5 listed, 0 skipped (not a best shot), 0 failed"
run skips -v book
expect_line skips.err "book/notes.dat: skipped, not a best shot: "
expect_line skips.err "book/short.dat: skipped, not a best shot: "
run quiet -q book
expect_status quiet 0
[ ! -s quiet.err ] && [ -s quiet.out ] || fail "-q: $(cat quiet.err)"

# A file that cannot be read is named, counted, and makes the status 1;
# the others are still listed.
ln -s nowhere book/unreadable.dat
run unreadable --csv book
expect_status unreadable 1
expect_line unreadable.err "book/unreadable.dat: cannot read: "
expect_line unreadable.err "9 listed, 2 skipped (not a best shot), 1 failed"
[ "$(grep -c . unreadable.out)" = 10 ] || fail "unreadable: $(cat unreadable.out)"
rm book/unreadable.dat

# On a terminal the table keeps to its width, the file names shortened.
if command -v script >/dev/null; then
  COLUMNS=70 script -qec "stty cols 70 2>/dev/null; '$info' -q book/deeper" /dev/null </dev/null >narrow.out
  [ "$(tr -d '\r' <narrow.out | LC_ALL=C.UTF-8 wc -L)" -le 70 ] ||
    fail "wider than 70 columns: $(cat narrow.out)"
  expect_line narrow.out "…"
fi

# A spell's first shot in the walk (ties/a.dat) is not its best (ties/c.dat),
# which comes after the other spell's best.
mkdir ties
"$make_shot" ties/a.dat --kind 2 --width 2 --height 2 --score 100 --spell X >/dev/null
"$make_shot" ties/b.dat --kind 2 --width 2 --height 2 --score 500 --spell Y >/dev/null
"$make_shot" ties/c.dat --kind 2 --width 2 --height 2 --score 500 --spell X >/dev/null
for order in name score slow; do
  "$info" -q --csv --best --sort "$order" ties | tr -d '\r' | sed '1d;s/,.*//' | paste -sd' ' >ties.out
  [ "$(cat ties.out)" = "ties/b.dat ties/c.dat" ] || fail "--best --sort $order on ties: $(cat ties.out)"
done

# A long spell name gives way as a long file name does; CSV and JSON keep it.
if command -v script >/dev/null; then
  mkdir long
  # As long as a name can be: 80 bytes.
  long_name="A Spell Whose Name Runs On And On Past The Width Of Any Terminal, Endless Names!"
  "$make_shot" long/shot.dat --kind 2 --width 2 --height 2 --spell "$long_name" >/dev/null
  "$make_shot" long/other.dat --kind 2 --width 2 --height 2 --spell "Short" >/dev/null
  for best in "" --best; do
    COLUMNS=100 script -qec "stty cols 100 2>/dev/null; '$info' -q $best long" /dev/null </dev/null >long.out
    [ "$(tr -d '\r' <long.out | LC_ALL=C.UTF-8 wc -L)" -le 100 ] ||
      fail "$best: wider than 100 columns: $(cat long.out)"
    expect_line long.out "A Spell Whose"
    expect_line long.out "Endless Names"
    expect_line long.out "…"
    expect_line long.out "long/other.dat"
  done
  "$info" -q --csv long | grep -F "$long_name" >/dev/null || fail "the CSV cuts the spell name"
  "$info" -q --json long | grep -F "\"$long_name\"" >/dev/null || fail "the JSON cuts the spell name"
fi

# Names that would drive a terminal, or split a row, show escaped in the
# table and in every message; CSV and JSON keep their bytes.
mkdir controls
"$make_shot" $'controls/esc\e]0;pwned\a\e[31mred.dat' --kind 2 --width 2 --height 2 --spell X >/dev/null
"$make_shot" $'controls/two\nlines.dat' --width 2 --height 2 >/dev/null
printf 'no shot' >$'controls/bell\a.dat'
ln -s nowhere $'controls/gone\e[2J.dat'
run controls -v controls
expect_status controls 1
[ "$(wc -l <controls.out)" = 3 ] || fail "a row is split: $(cat -A controls.out)"
expect_line controls.out 'controls/esc\x1B]0;pwned\x07\x1B[31mred.dat  '
expect_line controls.out 'controls/two\x0Alines.dat  '
expect_line controls.err 'controls/bell\x07.dat: skipped, not a best shot'
expect_line controls.err 'controls/gone\x1B[2J.dat: cannot read: '
! LC_ALL=C grep -q $'[\x01-\x09\x0b-\x1f\x7f]' controls.out controls.err ||
  fail "a control character reaches the terminal: $(cat -A controls.out controls.err)"
run usage-control $'--\e[31m' book
expect_line usage-control.err 'unknown option --\x1B[31m'
rm $'controls/gone\e[2J.dat' $'controls/bell\a.dat'
"$info" -q --csv controls >controls.csv
expected_csv=$'\xEF\xBB\xBFfile,kind,width,height,score,slow,spell_name\r\n'
expected_csv+=$'controls/esc\e]0;pwned\a\e[31mred.dat,2,2,2,0,0.000000,X\r\n'
expected_csv+=$'"controls/two\nlines.dat",1,2,2,0,0.000000,\r\n'
cmp -s controls.csv <(printf '%s' "$expected_csv") || fail "CSV of control names: $(cat -A controls.csv)"
"$info" -q --json controls | grep -F '"file": "controls/esc\u001b]0;pwned\u0007\u001b[31mred.dat"' >/dev/null ||
  fail "JSON of control names: $("$info" -q --json controls | cat -A)"

# A name a spreadsheet would take as a formula is text; numbers stay numbers.
"$here/make_formula_names.sh" "$make_shot" formulas || exit 1
(cd formulas && "$info" -q --csv -- $'\rreturn.dat' $'\ttab.dat' '+sum.dat' '-minus.dat' '=1+2.dat' \
  '@at.dat') >formulas.csv
(cd formulas && "$info" -q --json -- '=1+2.dat') >formulas.json
expected_csv=$'\xEF\xBB\xBFfile,kind,width,height,score,slow,spell_name\r\n'
expected_csv+=$'"\'\rreturn.dat",1,2,2,0,0.000000,\r\n'
expected_csv+=$'\'\ttab.dat,2,2,2,0,0.000000,a=b\r\n'
expected_csv+=$'\'+sum.dat,2,2,2,0,-1.000000,\'+1\r\n'
expected_csv+=$'\'-minus.dat,2,2,2,0,0.000000,\'-2\r\n'
expected_csv+=$'\'=1+2.dat,2,2,2,0,0.000000,"\'=HYPERLINK(""http://example.invalid/""&A1,""click"")"\r\n'
expected_csv+=$'\'@at.dat,2,2,2,0,0.000000,\'@SUM(A1)\r\n'
cmp -s formulas.csv <(printf '%s' "$expected_csv") || fail "CSV of formula names: $(cat -A formulas.csv)"
grep -qF '"file": "=1+2.dat"' formulas.json && grep -qF '"spell_name": "=HYPERLINK(\"http' formulas.json ||
  fail "JSON of formula names: $(cat formulas.json)"

for usage in "" "--sort size book" "--csv --json book" "--bogus book" "--best=1 book" "--sort"; do
  # shellcheck disable=SC2086
  run usage $usage
  expect_status usage 2
  [ "$(wc -l <usage.err)" -eq 1 ] && [ ! -s usage.out ] || fail "usage '$usage': $(cat usage.err)"
  expect_line usage.err "ifquill-info --help"
done
run help --help
expect_status help 0
expect_line help.out "Usage: ifquill-info [OPTION]... PATH..."
run version -V
expect_line version.out "ifquill-info "

[ "$failures" -eq 0 ] && echo "listings: all checks passed"
[ "$failures" -eq 0 ]
