#!/usr/bin/env bash
# The Qt plug-in as a user's system runs it, from a staged install:
#   stage STAGE BUILD STAGED_PLUGIN SAMPLE_WRITER
#   gwenview STAGE STAGED_PLUGIN_FOLDER QT_MAJOR
# Nothing is mocked: the real MIME database and viewer, pointed at the stage
# through their environment variables.
set -uo pipefail
mode=$1
stage=$2
samples=$stage/samples
skip=77

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

stage() {
  local build=$1 plugin=$2 sample_writer=$3
  rm -rf "$stage"
  local log
  # The MIME type comes with the desktop component: Qt programs need it too.
  for component in desktop qt; do
    log=$(DESTDIR=$stage cmake --install "$build" --component $component --prefix /usr 2>&1) ||
      fail "cmake --install --component $component: $log"
    echo "$log"
  done
  [ -f "$plugin" ] || fail "no plug-in staged at $plugin"
  update-mime-database "$stage/usr/share/mime" || fail "update-mime-database"
  mkdir -p "$samples" || fail "no folder for the samples"
  "$sample_writer" "$samples" || fail "samples"
}

# Ends the viewer's process group and the X server, both ours.
stop_viewer() {
  if [ -n "${viewer_group:-}" ]; then kill -- -"$viewer_group" 2>/dev/null; fi
  if [ -n "${xvfb:-}" ]; then kill "$xvfb" 2>/dev/null; fi
  wait 2>/dev/null
}

viewer() {
  local plugins=$1 major=$2
  # Gwenview is the one program whose absence skips: tools/setup.sh installs
  # it, and a machine without KDE may lack it by choice.
  local program
  program=$(command -v gwenview) || {
    echo "SKIP: gwenview is not installed, so no KDE viewer was tried"
    exit $skip
  }
  # Each Qt's plug-in is tried in the Gwenview of that Qt.
  [[ $(ldd "$program") == *"libQt${major}Core"* ]] || {
    echo "SKIP: this gwenview is built on another Qt than Qt $major"
    exit $skip
  }
  for tool in Xvfb xwd convert; do
    command -v $tool >/dev/null || fail "$tool is not installed (tools/setup.sh installs it)"
  done
  local run=$stage/gwenview
  rm -rf "$run" && mkdir -p "$run/runtime" "$run/home" && chmod 700 "$run/runtime"
  # A throwaway home, the stage's MIME types first, the staged plug-in.
  export HOME=$run/home XDG_RUNTIME_DIR=$run/runtime XDG_DATA_HOME=$run/home/data
  export XDG_CONFIG_HOME=$run/home/config XDG_CACHE_HOME=$run/home/cache
  export XDG_DATA_DIRS=$stage/usr/share:/usr/share QT_PLUGIN_PATH=$plugins QT_QPA_PLATFORM=xcb
  Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$run/display" >"$run/xvfb.log" 2>&1 &
  xvfb=$!
  viewer_group=""
  trap stop_viewer EXIT
  for _ in $(seq 50); do [ -s "$run/display" ] && break; sleep 0.1; done
  [ -s "$run/display" ] || fail "Xvfb did not start: $(cat "$run/xvfb.log")"
  DISPLAY=:$(cat "$run/display")
  export DISPLAY
  local launcher=()
  command -v dbus-run-session >/dev/null && launcher=(dbus-run-session --)
  # The time limit keeps a hung viewer from hanging CI.
  setsid timeout 40 "${launcher[@]}" "$program" "$samples/bars.dat" >"$run/gwenview.log" 2>&1 &
  viewer_group=$!
  local red=0 green=0 blue=0
  for _ in $(seq 80); do
    sleep 0.25
    xwd -root -silent -display "$DISPLAY" >"$run/screen.xwd" 2>/dev/null || continue
    local histogram
    histogram=$(convert "xwd:$run/screen.xwd" -format %c histogram:info:- 2>/dev/null)
    count() { grep -i "#$1 " <<<"$histogram" | grep -o '^ *[0-9]*' | tr -d ' ' | head -1; }
    red=$(count FF0000) green=$(count 00FF00) blue=$(count 0000FF)
    red=${red:-0} green=${green:-0} blue=${blue:-0}
    # The bars are 4 : 2 : 1 wide: red and blue swapped would show at once.
    if [ "$blue" -gt 500 ] && [ "$green" -gt $((blue * 3 / 2)) ] && [ "$red" -gt $((green * 3 / 2)) ]; then
      convert "xwd:$run/screen.xwd" "$run/screen.png"
      echo "ok: gwenview shows the shot: $red red, $green green, $blue blue pixels on screen ($run/screen.png)"
      return 0
    fi
  done
  convert "xwd:$run/screen.xwd" "$run/screen.png" 2>/dev/null
  echo "gwenview said:" >&2
  cat "$run/gwenview.log" >&2
  fail "no window showed the shot: $red red, $green green, $blue blue pixels ($run/screen.png)"
}

case $mode in
  stage) shift 2; stage "$@" ;;
  gwenview) shift 2; viewer "$@" ;;
  *) fail "unknown mode $mode" ;;
esac
