#!/usr/bin/env bash
# The imlib2 loader as a user's system runs it, from a staged install, or
# as installed (by its package) in imlib2's own folder:
#   stage STAGE BUILD SYSTEM_LOADER_DIR SAMPLE_WRITER
#   installed STAGE SYSTEM_LOADER_DIR SAMPLE_WRITER
#   feh STAGE | nsxiv STAGE
# The real viewers under Xvfb, with the staged loader before the system's on
# IMLIB2_LOADER_PATH (or the system's alone). Nothing is mocked.
set -uo pipefail
mode=$1
stage=$2
samples=$stage/samples
skip=77

# shellcheck source=../../tests/support/viewer_screen.sh
. "$(dirname "$0")/../../tests/support/viewer_screen.sh"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

stage() {
  local build=$1 system_loaders=$2 sample_writer=$3
  rm -rf "$stage"
  local log module
  log=$(DESTDIR=$stage cmake --install "$build" --component imlib2 --prefix /usr 2>&1) ||
    fail "cmake --install: $log"
  echo "$log"
  module=$stage$system_loaders/bestshot.so
  [ -f "$module" ] || fail "no loader staged in $stage$system_loaders"
  grep -q 'IMLIB2_LOADER_PATH' <<<"$log" && fail "--prefix /usr is where imlib2 looks, yet the install says otherwise"
  echo "$stage$system_loaders:$system_loaders" >"$stage/loader-path"
  write_samples "$sample_writer"
}

installed() {
  local system_loaders=$1 sample_writer=$2
  rm -rf "$stage" && mkdir -p "$stage"
  [ -f "$system_loaders/bestshot.so" ] || fail "no loader installed in $system_loaders"
  echo "$system_loaders" >"$stage/loader-path"
  write_samples "$sample_writer"
}

write_samples() {  # sample writer
  mkdir -p "$samples" && "$1" "$samples" || fail "samples"
  # Another format under the loader's suffix.
  convert "$samples/short-header.ppm" "png:$samples/picture.dat" || fail "convert"
}

# The pictures each viewer must show, and where: one window each, placed
# exactly (no window manager moves them).
shown=(short-header 0 0 long-header-odd-width 80 0 cut 160 0 picture 0 80)

expected() {  # sample's name
  case $1 in picture) echo "$samples/short-header.ppm" ;; *) echo "$samples/$1.ppm" ;; esac
}

# Runs PROGRAM, through a function that gives its command line for a file in
# a window of a size and place, on every shown sample at once, and checks the
# screen; then on each file that is no shot, where it must exit or keep
# running, never crash.
check_viewer() {  # program, window-placing function
  local program=$1 open=$2
  command -v "$program" >/dev/null || { echo "SKIP: $program is not installed"; exit $skip; }
  [ -s "$stage/loader-path" ] || fail "no stage"
  export IMLIB2_LOADER_PATH HOME=$stage/home
  IMLIB2_LOADER_PATH=$(cat "$stage/loader-path")
  local run=$stage/$program
  rm -rf "$run" && mkdir -p "$run" "$HOME"
  start_screen "$run" 320x240x24
  local commands=() pictures=() i name file
  for ((i = 0; i < ${#shown[@]}; i += 3)); do
    name=${shown[i]}
    file=$(expected "$name")
    commands+=("$($open "$samples/$name.dat" "$(identify -format '%wx%h' "$file")+${shown[i + 1]}+${shown[i + 2]}") &")
    pictures+=("$file" "${shown[i + 1]}" "${shown[i + 2]}")
  done
  start_viewer 30 "$run/viewer.log" bash -c "${commands[*]} wait"
  expect_pictures_on_screen "$program" "$run" "$run/viewer.log" 40 "${pictures[@]}"
  for file in "$samples"/no-shot-*.dat; do
    timeout 10 "$program" "$file" >"$run/no-shot.log" 2>&1
    local status=$?
    [ $status -lt 124 ] || fail "$program on $(basename "$file"): status $status: $(cat "$run/no-shot.log")"
    echo "ok: $program on $(basename "$file"): status $status, $(head -1 "$run/no-shot.log")"
  done
}

feh_window() { echo "feh --borderless --geometry $2 $(printf %q "$1")"; }
nsxiv_window() { echo "nsxiv -b -z 100 -g $2 $(printf %q "$1")"; }

case $mode in
  stage) shift 2; stage "$@" ;;
  installed) shift 2; installed "$@" ;;
  feh)
    check_viewer feh feh_window
    # A folder: the shots among the other pictures, each by its content.
    list=$(feh --list "$samples" 2>/dev/null)
    echo "$list"
    for row in 'bestshot 64 48 .*/short-header.dat' 'bestshot 47 30 .*/long-header-odd-width.dat' \
               'bestshot 64 48 .*/cut.dat' 'png 64 48 .*/picture.dat'; do
      grep -Eq "$(sed 's/ /[[:space:]]+/g' <<<"^[0-9]+ $row\$")" <<<"$list" || fail "feh --list has no '$row'"
    done
    [ "$(grep -c 'no-shot' <<<"$list")" = 0 ] || fail "feh lists a file that is no shot"
    ;;
  nsxiv) check_viewer nsxiv nsxiv_window ;;
  *) fail "unknown mode $mode" ;;
esac
