# Sourced by the tests of real viewers: a private X screen, the viewer run
# on it in a process group of its own, and a wait for the test picture's
# colour bars on the screen. The caller defines fail().

stop_viewer() {
  end_viewer
  if [ -n "${xvfb:-}" ]; then kill "$xvfb" 2>/dev/null; fi
  wait 2>/dev/null
}

# Ends the viewer alone; the screen stays for the next one.
end_viewer() {
  [ -n "${viewer_group:-}" ] || return 0
  kill -- -"$viewer_group" 2>/dev/null
  wait "$viewer_group" 2>/dev/null
  viewer_group=""
}

# Xvfb of SIZE (width x height x depth) for RUN-FOLDER, as DISPLAY; stopped,
# with the viewer, when the script ends.
start_screen() {  # run folder, size
  local run=$1 size=$2 tool
  for tool in Xvfb xwd convert; do
    command -v $tool >/dev/null || fail "$tool is not installed (tools/setup.sh installs it)"
  done
  viewer_group=""
  trap stop_viewer EXIT
  Xvfb -displayfd 3 -screen 0 "$size" -nolisten tcp 3>"$run/display" >"$run/xvfb.log" 2>&1 &
  xvfb=$!
  for _ in $(seq 50); do [ -s "$run/display" ] && break; sleep 0.1; done
  [ -s "$run/display" ] || fail "Xvfb did not start: $(cat "$run/xvfb.log")"
  DISPLAY=:$(cat "$run/display")
  export DISPLAY
}

# The viewer, under a private bus where there is one; the time limit keeps a
# hung viewer from hanging CI.
start_viewer() {  # seconds, log, program and its arguments...
  local seconds=$1 log=$2
  shift 2
  local launcher=()
  command -v dbus-run-session >/dev/null && launcher=(dbus-run-session --)
  setsid timeout "$seconds" "${launcher[@]}" "$@" >"$log" 2>&1 &
  viewer_group=$!
}

# Waits up to TRIES quarter seconds for the bars (red, green, blue, 4 : 2 : 1
# wide, so red and blue swapped would show at once) on the screen; fails,
# with what the viewer said, when they never show.
expect_bars_on_screen() {  # viewer's name, run folder, viewer's log, tries
  local name=$1 run=$2 log=$3 tries=$4 red=0 green=0 blue=0 histogram
  count() { grep -i "#$1 " <<<"$histogram" | grep -o '^ *[0-9]*' | tr -d ' ' | head -1; }
  for _ in $(seq "$tries"); do
    sleep 0.25
    xwd -root -silent -display "$DISPLAY" >"$run/screen.xwd" 2>/dev/null || continue
    histogram=$(convert "xwd:$run/screen.xwd" -format %c histogram:info:- 2>/dev/null)
    red=$(count FF0000) green=$(count 00FF00) blue=$(count 0000FF)
    red=${red:-0} green=${green:-0} blue=${blue:-0}
    if [ "$blue" -gt 500 ] && [ "$green" -gt $((blue * 3 / 2)) ] && [ "$red" -gt $((green * 3 / 2)) ]; then
      convert "xwd:$run/screen.xwd" "$run/screen.png"
      echo "ok: $name shows the shot: $red red, $green green, $blue blue pixels on screen ($run/screen.png)"
      return 0
    fi
  done
  convert "xwd:$run/screen.xwd" "$run/screen.png" 2>/dev/null
  echo "$name said:" >&2
  cat "$log" >&2
  fail "no window showed the shot: $red red, $green green, $blue blue pixels ($run/screen.png)"
}

# Waits up to TRIES quarter seconds until each PICTURE lies on the screen,
# pixel for pixel, with its top left corner at X,Y; fails, with what the
# viewer said, when one never does.
expect_pictures_on_screen() {  # viewer's name, run folder, viewer's log, tries, [picture x y]...
  local name=$1 run=$2 log=$3 tries=$4 differing
  shift 4
  for _ in $(seq "$tries"); do
    sleep 0.25
    xwd -root -silent -display "$DISPLAY" >"$run/screen.xwd" 2>/dev/null || continue
    convert "xwd:$run/screen.xwd" "$run/screen.png" 2>/dev/null || continue
    differing=$(differing_pictures "$run/screen.png" "$@")
    if [ -z "$differing" ]; then
      echo "ok: $name shows every picture exactly ($run/screen.png)"
      return 0
    fi
  done
  echo "$name said:" >&2
  cat "$log" >&2
  fail "$name does not show them exactly:$differing ($run/screen.png)"
}

# " PICTURE (N pixels differ)" for each picture that the screen does not show.
differing_pictures() {  # screen, [picture x y]...
  local screen=$1 size pixels
  shift
  while [ $# -ge 3 ]; do
    size=$(identify -format '%wx%h' "$1")
    pixels=$(convert "$screen" -crop "$size+$2+$3" +repage "$1" -metric AE -compare \
      -format '%[distortion]' info: 2>/dev/null)
    [ "$pixels" = 0 ] || echo -n " $(basename "$1") (${pixels:-all} pixels differ)"
    shift 3
  done
}
