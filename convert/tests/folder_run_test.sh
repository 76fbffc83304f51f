#!/usr/bin/env bash
# The converter on a tree of files: shots, non-shots named .dat, shots with
# other names, an unreadable file, a FIFO, a cut shot, a read-only output
# folder and two shots bound for one name. Checks the counts, the exit
# status, that nothing is overwritten, that no partial files are left, that
# -j 1 and -j 8 write the same bytes, and that pngcheck accepts every PNG.
#   folder_run_test.sh CONVERTER MAKE_BEST_SHOT WORK_FOLDER
set -uo pipefail
convert=$(realpath "$1")
make_shot=$(realpath "$2")
work=$3
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Root reads and writes whatever the permission bits say. Without the two
# capabilities that let it, it is held to them like anyone else.
drop=()
if [ "$(id -u)" -eq 0 ]; then
  if setpriv --bounding-set=-dac_override,-dac_read_search true 2>/dev/null; then
    drop=(setpriv --bounding-set=-dac_override,-dac_read_search)
  else
    drop=(none)
  fi
fi
permissions_hold=yes
[ "${drop[0]:-}" = none ] && permissions_hold=no && drop=()

# run NAME ARGS...: the converter's stdout, stderr and status in NAME.*
run() {
  local name=$1
  shift
  "${drop[@]}" "$convert" "$@" >"$name.out" 2>"$name.err"
  echo $? >"$name.status"
}
expect_status() {  # name, status
  [ "$(cat "$1.status")" = "$2" ] || fail "$1: exit status $(cat "$1.status"), expected $2"
}
expect_line() {  # file, fixed text
  grep -qF -- "$2" "$1" || fail "$1 lacks: $2 (it holds: $(cat "$1"))"
}
shot() { "$make_shot" "$@" >/dev/null || fail "make-best-shot $*"; }

mkdir -p shots/deeper
shot shots/a.dat --kind 1 --width 31 --height 7 --seed 1
shot shots/b.dat --kind 2 --width 64 --height 48 --spell "Star Sign" --content noisy --seed 2
shot shots/renamed.bin --kind 2 --width 5 --height 5 --spell "" --seed 3
shot shots/noext --kind 1 --width 1 --height 1 --seed 4
shot shots/deeper/c.dat --kind 1 --width 40 --height 30 --content flat --seed 5
shot shots/deeper/whole.dat --kind 2 --width 64 --height 64 --content noisy --seed 6
head -c 2000 shots/deeper/whole.dat >shots/deeper/cut.dat
rm shots/deeper/whole.dat
echo "not a picture" >shots/notes.dat
: >shots/empty.dat
mkfifo shots/pipe.dat  # never opened for a blocking read
if [ "$permissions_hold" = yes ]; then
  shot shots/locked.dat --kind 1 --width 8 --height 8
  chmod 000 shots/locked.dat
else
  ln -s nowhere shots/locked.dat  # unreadable even for root
fi

# -j 1 and -j 8 into two folders: same outputs, same report.
run j1 -o out1 -j 1 shots
run j8 -o out8 -j 8 shots
for r in j1 j8; do
  expect_status $r 1
  expect_line $r.out "6 converted, 3 skipped (not a best shot), 1 failed"
  expect_line $r.err "shots/locked.dat: cannot read: "
  expect_line $r.err "shots/deeper/cut.dat: warning: part of the picture is missing"
done
diff -r out1 out8 >/dev/null || fail "-j 1 and -j 8 wrote different files"
diff <(sed 's/out8/out1/' j8.out) j1.out >/dev/null || fail "-j 1 and -j 8 reported differently"
expected="out1/a.png out1/b.png out1/deeper/c.png out1/deeper/cut.png out1/noext.png out1/renamed.png"
found=$(find out1 -type f | sort | tr '\n' ' ')
[ "$found" = "$expected " ] || fail "out1 holds: $found"
for png in $(find out1 out8 -name '*.png'); do
  pngcheck -vt "$png" >/dev/null || fail "pngcheck refuses $png"
done

# A second run keeps every existing file, and --force replaces them alike.
find out1 -type f -exec touch -d '2001-01-01' {} +
sums=$(cd out1 && find . -type f -exec md5sum {} + | sort)
run again -o out1 shots
expect_status again 1
expect_line again.out "0 converted, 3 skipped (not a best shot), 7 failed"
expect_line again.err "shots/a.dat: out1/a.png already exists; --force overwrites it"
[ "$(cd out1 && find . -type f -exec md5sum {} + | sort)" = "$sums" ] || fail "a file was overwritten"
[ -z "$(find out1 -type f -newer shots/a.dat)" ] || fail "a file was touched without --force"
run forced -f -o out1 shots
expect_status forced 1
expect_line forced.out "6 converted"
[ "$(cd out1 && find . -type f -exec md5sum {} + | sort)" = "$sums" ] || fail "--force wrote other bytes"
[ -n "$(find out1 -name a.png -newer shots/a.dat)" ] || fail "--force did not replace a.png"

# Next to each shot when no -o is given; every shot converted gives status 0.
mkdir side && cp shots/a.dat shots/notes.dat side/
run side side
expect_status side 0
[ -f side/a.png ] && [ ! -e side/notes.png ] || fail "side: $(ls side)"
expect_line side.out "side/a.dat -> side/a.png"
run quiet -q -f side
[ ! -s quiet.out ] && [ ! -s quiet.err ] || fail "--quiet still printed"
run bmp --bmp side/a.dat
[ "$(head -c 2 side/a.bmp)" = BM ] || fail "--bmp wrote no BMP"

# Two shots bound for one name: neither is written; the run goes on.
mkdir clash && cp shots/a.dat clash/x.dat && cp shots/b.dat clash/x.bin && cp shots/a.dat clash/y.dat
run clash clash
expect_status clash 1
expect_line clash.out "1 converted, 0 skipped (not a best shot), 2 failed"
expect_line clash.err "clash/x.bin: would be written to clash/x.png, as would clash/x.dat"
[ ! -e clash/x.png ] && [ -f clash/y.png ] || fail "clash: $(ls clash)"

# Outputs that cannot be written: a read-only folder, a file where a folder
# should be. Each fails naming the shot, and nothing is left behind.
: >not-a-folder
run below_file -o not-a-folder/deeper shots/a.dat
expect_status below_file 1
expect_line below_file.err "shots/a.dat: cannot create the folder for not-a-folder/deeper/a.png"
if [ "$permissions_hold" = yes ]; then
  mkdir read-only && chmod 555 read-only
  run read_only -o read-only shots/a.dat shots/b.dat
  expect_status read_only 1
  expect_line read_only.err "shots/a.dat: cannot write read-only/a.png: Permission denied"
  expect_line read_only.out "0 converted, 0 skipped (not a best shot), 2 failed"
  [ -z "$(ls -A read-only)" ] || fail "read-only holds: $(ls -A read-only)"
else
  echo "note: permissions do not bind here; the read-only folder is not tested" >&2
fi
leftovers=$(find . -name '*.tmp')
[ -z "$leftovers" ] || fail "temporary files left: $leftovers"

# Names that would drive a terminal, or split a line, show escaped in every
# message; the files written keep them.
mkdir controls
shot $'controls/esc\e]0;pwned\a\e[31mred.dat' --kind 1 --width 2 --height 2
shot $'controls/two\nlines.dat' --kind 1 --width 2 --height 2
printf 'no shot' >$'controls/bell\a.dat'
ln -s nowhere $'controls/gone\e[2J.dat'
run controls -v controls
expect_status controls 1
expect_line controls.out 'controls/esc\x1B]0;pwned\x07\x1B[31mred.dat -> controls/esc\x1B]0;pwned\x07\x1B[31mred.png ('
expect_line controls.out 'controls/two\x0Alines.dat -> controls/two\x0Alines.png ('
expect_line controls.out 'controls/bell\x07.dat: skipped, not a best shot'
expect_line controls.err 'controls/gone\x1B[2J.dat: cannot read: '
[ "$(wc -l <controls.out)" = 4 ] || fail "a line is split: $(cat -A controls.out)"
! LC_ALL=C grep -q $'[\x01-\x09\x0b-\x1f\x7f]' controls.out controls.err ||
  fail "a control character reaches the terminal: $(cat -A controls.out controls.err)"
[ -f $'controls/esc\e]0;pwned\a\e[31mred.png' ] && [ -f $'controls/two\nlines.png' ] ||
  fail "controls: $(ls -b controls)"
run exists controls/*.dat
expect_line exists.err 'controls/two\x0Alines.dat: controls/two\x0Alines.png already exists; --force overwrites it'
run usage-control $'--\e[31m' controls
expect_line usage-control.err 'unknown option --\x1B[31m'

# What a user types wrong, and what they ask for.
run missing missing.dat
expect_status missing 1
expect_line missing.err "missing.dat: cannot read: No such file or directory"
for usage in "" "--bogus shots" "--level 11 shots" "-j 0 shots" "shots -o"; do
  # shellcheck disable=SC2086
  run usage $usage
  expect_status usage 2
  [ "$(wc -l <usage.err)" -eq 1 ] && [ ! -s usage.out ] || fail "usage '$usage': $(cat usage.err)"
  expect_line usage.err "--help"
done
run help --help
expect_status help 0
expect_line help.out "Usage: ifquill-convert [OPTION]... PATH..."
[ ! -s help.err ] || fail "--help wrote to stderr"
run version --version
expect_status version 0
expect_line version.out "ifquill-convert "

[ "$failures" -eq 0 ] && echo "folder runs: all checks passed"
[ "$failures" -eq 0 ]
